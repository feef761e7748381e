/*
 * Keeps the sent requests oldest first, with the answer each awaits, so that a request whose
 * answer could be mistaken for an earlier one's is held back. Received removes the oldest request
 * that the block matches and ends the behind state. WaitUntil picks the latest expiry among
 * earlier confusable requests that have not gone stale. GiveUpEarlier drops those requests and
 * marks the device behind, which turns WaitUntil's wait off.
 */
#include "client/pendinganswers.h"

#include <algorithm>

#include "client/kvrcommunicationclient.h"

namespace kvr::client {

using Kvrdata_ns::KVRCANBlock;

namespace {

std::uint8_t DataMaskByte(const TAnswerPattern& P, unsigned k)
{
    // Byte k of DataMask masks Data[k], from the top byte down: k=1 shifts by 48. Bytes at or past
    // the pattern's Len get mask 0.
    return k < std::min<unsigned>(P.Pattern.Len, 8) ? static_cast<std::uint8_t>(P.DataMask >> (56 - 8 * k))
                                                    : std::uint8_t{0};
}

bool SameRequest(const KVRCANBlock& A, const KVRCANBlock& B)
{
    return A.ID == B.ID && A.Len == B.Len && std::equal(A.Data.begin(), A.Data.begin() + A.Len, B.Data.begin());
}

} // namespace

bool TAnswerPattern::Matches(const KVRCANBlock& Block) const
{
    return BlockMatches(Block, Pattern, IDMask, LenMask, DataMask);
}

bool TAnswerPattern::Overlaps(const TAnswerPattern& Other) const
{
    // Patterns clash only on bits that both masks test: IDs 0x100 and 0x101 under masks 0x7FF and
    // 0x7F0 give (1 & 0x7F0) = 0, so they still overlap.
    if ((Pattern.ID ^ Other.Pattern.ID) & IDMask & Other.IDMask)
        return false;
    if ((Pattern.Len ^ Other.Pattern.Len) & LenMask & Other.LenMask)
        return false;
    for (unsigned k = 0; k < 8; ++k)
        if ((Pattern.Data[k] ^ Other.Pattern.Data[k]) & DataMaskByte(*this, k) & DataMaskByte(Other, k))
            return false;
    return true;
}

bool PendingAnswers::Confusable(const TSent& Earlier, const KVRCANBlock& Request, const TAnswerPattern& Answer)
{
    // The answers to one request asked again are as good as each other.
    return !SameRequest(Earlier.Request, Request) && Earlier.Answer.Overlaps(Answer);
}

void PendingAnswers::Sent(const KVRCANBlock& Request, const TAnswerPattern& Answer, std::uint64_t Now)
{
    // When the list is full, the oldest request is dropped so the new one fits.
    if (FSent.size() >= MaxKept)
        FSent.pop_front();
    FSent.push_back({Request, Answer, Now});
}

bool PendingAnswers::Received(const KVRCANBlock& Block)
{
    const auto Answered =
        std::find_if(FSent.begin(), FSent.end(), [&](const TSent& S) { return S.Answer.Matches(Block); });
    if (Answered == FSent.end())
        return false;
    // Entries are pushed at the back, so the first match is the oldest.
    FSent.erase(Answered);
    FBehind = false;
    return true;
}

std::optional<std::uint64_t> PendingAnswers::WaitUntil(const KVRCANBlock& Request, const TAnswerPattern& Answer,
                                                       std::uint64_t Now) const
{
    if (FBehind)
        return std::nullopt;
    std::optional<std::uint64_t> Until;
    for (const TSent& S : FSent) {
        const std::uint64_t Stale = S.At + StaleAfterMs;
        // A request sent at 1000 with Now at 12000 goes stale at 11000, so it is skipped.
        if (Stale > Now && Confusable(S, Request, Answer))
            Until = std::max(Until.value_or(0), Stale);
    }
    return Until;
}

void PendingAnswers::GiveUpEarlier(const KVRCANBlock& Request, const TAnswerPattern& Answer)
{
    const auto Before = FSent.size();
    std::erase_if(FSent, [&](const TSent& S) { return Confusable(S, Request, Answer); });
    // Nothing was given up while the device was behind already: it has not answered since.
    if (FSent.size() != Before)
        FBehind = true;
}

void PendingAnswers::Clear()
{
    FSent.clear();
    FBehind = false;
}

} // namespace kvr::client
