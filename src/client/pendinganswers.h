#pragma once
// The requests a client has sent whose answers have not come yet. A device may answer a request
// after its requester has stopped waiting for it (a device held up for seconds answers everything
// it was sent meanwhile at once), and some answers do not say which request they answer: the card
// pages of every slot of a carrier come back under one ID. Such a late answer must never be taken
// for the answer to a later, different request. So a request whose answer could be mistaken for
// the answer to an earlier, different one is sent only once that earlier one has been answered,
// or has had StaleAfterMs to be.

#include <cstdint>
#include <deque>
#include <optional>

#include "kvrdata/kvrstruct.h"

namespace kvr::client {

// What an answer must look like: the match rule of the filtered reads (a pattern under masks).
struct TAnswerPattern {
    Kvrdata_ns::KVRCANBlock Pattern;
    unsigned IDMask = 0xFFFFFFFF;
    std::uint8_t LenMask = 0;
    std::uint64_t DataMask = 0;

    bool Matches(const Kvrdata_ns::KVRCANBlock& Block) const;
    // Whether one block could match both patterns.
    bool Overlaps(const TAnswerPattern& Other) const;
};

class PendingAnswers {
public:
    // How late an answer is still told apart from the answers to later requests. A device that
    // leaves requests unanswered for this long is taken to have stopped answering them; after that
    // no request waits for its earlier ones until the device answers one again.
    static constexpr std::uint64_t StaleAfterMs = 10000;
    // Requests kept at most; the oldest go first.
    static constexpr std::size_t MaxKept = 512;

    // Request went out at Now and awaits one answer that matches Answer.
    void Sent(const Kvrdata_ns::KVRCANBlock& Request, const TAnswerPattern& Answer, std::uint64_t Now);
    // A block came: it answers the oldest request whose answer it matches. True when it answered one.
    bool Received(const Kvrdata_ns::KVRCANBlock& Block);
    // Until when Request (awaiting Answer) has to wait before it is sent: earlier, different
    // requests whose answers could be taken for its own may still be answered until then.
    // Nothing when it may go at once.
    std::optional<std::uint64_t> WaitUntil(const Kvrdata_ns::KVRCANBlock& Request, const TAnswerPattern& Answer,
                                           std::uint64_t Now) const;
    // After the wait: the earlier requests WaitUntil waited for that are still unanswered will not
    // be answered any more; they are forgotten, and the device counts as behind.
    void GiveUpEarlier(const Kvrdata_ns::KVRCANBlock& Request, const TAnswerPattern& Answer);
    // The link is new or gone: nothing sent before is answered on it.
    void Clear();

    std::size_t Size() const { return FSent.size(); }
    bool Behind() const { return FBehind; }

private:
    struct TSent {
        Kvrdata_ns::KVRCANBlock Request;
        TAnswerPattern Answer;
        std::uint64_t At = 0;
    };
    // An earlier request whose answer could be taken for the answer to Request.
    static bool Confusable(const TSent& Earlier, const Kvrdata_ns::KVRCANBlock& Request, const TAnswerPattern& Answer);

    std::deque<TSent> FSent; // oldest first
    bool FBehind = false;
};

} // namespace kvr::client
