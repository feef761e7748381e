#include "client/pendinganswers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Kvrdata_ns::KVRCANBlock;
using kvr::client::PendingAnswers;
using kvr::client::TAnswerPattern;

// A card-page request of a carrier: the answer names the module, not the slot.
KVRCANBlock CardRequest(std::uint8_t Slot)
{
    KVRCANBlock CB;
    CB.ID = 0x011003EB;
    CB.Len = 2;
    CB.Data[0] = static_cast<std::uint8_t>(Slot * 16);
    return CB;
}

TAnswerPattern IdOnly(std::uint32_t ID)
{
    TAnswerPattern P;
    P.Pattern.ID = ID;
    return P;
}

// An answer that repeats the request's first two data bytes, as the setup chunks do.
TAnswerPattern RepeatsTwoBytes(const KVRCANBlock& Request)
{
    TAnswerPattern P;
    P.Pattern = Request;
    P.IDMask = 0xFFFF0000;
    P.DataMask = 0xFFFF000000000000;
    return P;
}

KVRCANBlock Answer(std::uint32_t ID)
{
    KVRCANBlock CB;
    CB.ID = ID;
    CB.Len = 8;
    return CB;
}

constexpr std::uint64_t T0 = 1'000'000;

// Whether a request must wait for an earlier one that is still unanswered, and until when.
TEST(PendingAnswers, ARequestWaitsOnlyForEarlierOnesWhoseAnswersCouldBeTakenForItsOwn)
{
    KVRCANBlock Chunk0;
    Chunk0.ID = 0x11410000;
    Chunk0.Len = 2;
    KVRCANBlock Chunk6 = Chunk0;
    Chunk6.Data[1] = 6;
    struct Case {
        const char* What;
        KVRCANBlock Earlier;
        TAnswerPattern EarlierAnswer;
        KVRCANBlock Request;
        TAnswerPattern RequestAnswer;
        std::uint64_t Now;
        std::optional<std::uint64_t> Until;
    };
    const Case Cases[] = {
        {"another slot of the same carrier", CardRequest(0), IdOnly(0x011003EB), CardRequest(1), IdOnly(0x011003EB), T0 + 1500,
         T0 + PendingAnswers::StaleAfterMs},
        {"the same request asked again", CardRequest(0), IdOnly(0x011003EB), CardRequest(0), IdOnly(0x011003EB), T0 + 300,
         std::nullopt},
        {"another module", CardRequest(0), IdOnly(0x011003EB), CardRequest(1), IdOnly(0x011003EC), T0 + 300, std::nullopt},
        {"answers that repeat different offsets", Chunk0, RepeatsTwoBytes(Chunk0), Chunk6, RepeatsTwoBytes(Chunk6), T0 + 300,
         std::nullopt},
        {"an earlier request too old to be answered now", CardRequest(0), IdOnly(0x011003EB), CardRequest(1),
         IdOnly(0x011003EB), T0 + PendingAnswers::StaleAfterMs, std::nullopt},
    };
    for (const Case& C : Cases) {
        PendingAnswers P;
        P.Sent(C.Earlier, C.EarlierAnswer, T0);
        EXPECT_EQ(P.WaitUntil(C.Request, C.RequestAnswer, C.Now), C.Until) << C.What;
    }
}

// Answers go to the oldest request they match; a request waits until every earlier one it waits
// for has had its answer.
TEST(PendingAnswers, LateAnswersAreCountedAgainstTheRequestsThatAskedFirst)
{
    PendingAnswers P;
    const TAnswerPattern Card = IdOnly(0x011003EB);
    for (int Pass = 0; Pass < 3; ++Pass)
        P.Sent(CardRequest(0), Card, T0 + 300 * Pass);
    ASSERT_TRUE(P.Received(Answer(0x011003EB))); // the first pass's answer, late
    EXPECT_EQ(P.WaitUntil(CardRequest(1), Card, T0 + 900), T0 + 600 + PendingAnswers::StaleAfterMs);
    EXPECT_FALSE(P.Received(Answer(0x011003EC))) << "another module's answer answers nothing here";
    ASSERT_TRUE(P.Received(Answer(0x011003EB)));
    ASSERT_TRUE(P.Received(Answer(0x011003EB)));
    EXPECT_EQ(P.WaitUntil(CardRequest(1), Card, T0 + 1000), std::nullopt);
    EXPECT_EQ(P.Size(), 0u);
}

// A device that let its requests go unanswered for the whole time is behind: the requests after
// them go at once, until it answers one again.
TEST(PendingAnswers, ADeviceThatLeftRequestsUnansweredIsNotWaitedForAgainUntilItAnswers)
{
    PendingAnswers P;
    const TAnswerPattern Card = IdOnly(0x011003EB);
    P.Sent(CardRequest(0), Card, T0);
    const std::uint64_t Later = T0 + PendingAnswers::StaleAfterMs;
    ASSERT_EQ(P.WaitUntil(CardRequest(1), Card, Later), std::nullopt);
    P.GiveUpEarlier(CardRequest(1), Card);
    EXPECT_TRUE(P.Behind());
    P.Sent(CardRequest(1), Card, Later);
    EXPECT_EQ(P.WaitUntil(CardRequest(2), Card, Later + 1500), std::nullopt);
    P.GiveUpEarlier(CardRequest(2), Card);
    P.Sent(CardRequest(2), Card, Later + 1500);
    ASSERT_TRUE(P.Received(Answer(0x011003EB)));
    EXPECT_FALSE(P.Behind());
    P.Sent(CardRequest(2), Card, Later + 1600);
    EXPECT_EQ(P.WaitUntil(CardRequest(3), Card, Later + 1700), Later + 1600 + PendingAnswers::StaleAfterMs);

    P.Clear();
    EXPECT_EQ(P.WaitUntil(CardRequest(3), Card, Later + 1700), std::nullopt) << "a new link answers nothing old";
}

} // namespace
