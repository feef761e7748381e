#pragma once
// The contract between the communication client and the communication server. The methods are
// those of the server object in their original order; each returns an HRESULT-like code and
// (unless noted) fills a Result. A call succeeded only when both are 0.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kvrdata/wireids.h"

namespace kvr::commserver {

using Bytes = std::vector<std::uint8_t>;
using HResult = std::int32_t;

// HRESULT-like codes. A negative code means the server did not respond.
inline constexpr HResult HrOk = 0;
inline constexpr HResult HrFail = static_cast<HResult>(0x80004005u);
inline constexpr HResult HrInvalidArg = static_cast<HResult>(0x80070057u);
// The server is gone or answered garbage.
inline constexpr HResult HrServerUnavailable = static_cast<HResult>(0x800706BAu);
// The server took longer than the call's time-out.
inline constexpr HResult HrServerTimeout = static_cast<HResult>(0x800705B4u);
// Not an answer of the server: a read that was not made because the send before it failed.
inline constexpr HResult HrReadNotMade = static_cast<HResult>(0x8004A001u);
// Not an answer of the server either: a call not made because another call waits for its answer
// on the same connection. It tells nothing of the server or the link; the call may be made once
// the other is over.
inline constexpr HResult HrCallRefused = static_cast<HResult>(0x8004A002u);

// How a call ended, by its HRESULT: the server answered it (its Result tells the rest); it was
// not made (HrReadNotMade, HrCallRefused: nothing is known of the server, nothing passes for an
// answer); or the server did not respond. A call that was not made is negative like a failure,
// so that no test of "answered" takes it for one; only the server's failure tells of the server.
enum class CallEnd : std::uint8_t { Answered, NotMade, ServerFailed };
constexpr CallEnd EndOfCall(HResult Hr)
{
    if (Hr == HrReadNotMade || Hr == HrCallRefused)
        return CallEnd::NotMade;
    return Hr < 0 ? CallEnd::ServerFailed : CallEnd::Answered;
}

// Result codes the client relies on.
enum ResultCode : std::int32_t {
    ResultOk = 0,
    ResultNoConnection = 3,  // send: the link is gone for good
    ResultNothingQueued = 7, // read: the queue is empty
    ResultNotConnected = 9,  // send: this handle has no connection
    ResultReconnecting = 10, // the link is lost and being retried
    ResultConnectionLost = 11, // read: the link is lost for good
    ResultLinkBusy = 12,     // send: the link holds as much unsent as it may; nothing was sent
    ResultInvalidArgument = 20, // a byte array or argument the server cannot use
};

// The queues of a handle, one bit each, as a watching caller is told of them.
enum QueueKind : std::uint32_t {
    QueueBlocks = 1, // control blocks, and the link's state that a block read reports when it is empty
    QueueUdp = 2,    // older UDP messages
    QueueUdpV6 = 4,  // newer-generation messages
    QueueAll = 7,
};

class ICommServer {
public:
    virtual ~ICommServer() = default;

    virtual HResult CloseConnection(std::int32_t H, std::int32_t& Result) = 0;
    virtual HResult GetUDPStatus(std::int32_t H, std::int32_t& Result) = 0;
    virtual HResult GetVersion(std::int32_t& Version) = 0;
    virtual HResult OpenSerialConnection(std::int32_t H, std::int32_t Port, std::int32_t& Result) = 0;
    virtual HResult OpenTCPConnection(std::int32_t H, const std::string& Host, std::int32_t Port, std::int32_t& Result) = 0;
    virtual HResult ReadBlock(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult ReadUDPBlock(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult SendBlock(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    virtual HResult SendUDPBlock(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    virtual HResult ReadBlockEx(std::int32_t H, std::int32_t TimeOut, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult SetFilter(std::int32_t H, std::int32_t Filter, std::int32_t FilterMask, std::int32_t& Result) = 0;
    virtual HResult ReadUDPBroadCasts(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult OpenConnection(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    virtual HResult Ping(const std::string& Host, std::int32_t TimeOut, std::int32_t& ResponseTime) = 0;
    virtual HResult SetLogging(std::int32_t H, std::int32_t LogTypes, std::int32_t& Result) = 0;
    virtual HResult LogText(std::int32_t H, const std::string& Action, const std::string& Text, std::int32_t LogType, std::int32_t& Result) = 0;
    virtual HResult AddKnownDevice(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    virtual HResult RemoveKnownDevice(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    virtual HResult ReadBlock2(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult ReadBlockEx2(std::int32_t H, std::int32_t TimeOut, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult GetUDPStatusV6(std::int32_t H, std::int32_t& Result) = 0;
    virtual HResult ReadUDPBlockV6(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult SendUDPBlockV6(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    virtual HResult ReadUDPBroadCastsV6(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult ReadOSBroadCasts(std::int32_t H, Bytes& B, std::int32_t& Result) = 0;
    virtual HResult SendOSBroadCast(std::int32_t H, const Bytes& B, std::int32_t& Result) = 0;
    // The bytes the handle's link holds that its device has not taken yet (acknowledged, on
    // TCP): a count that falls shows a slow device still taking what was sent. Result as for
    // SendBlock (0, 3, 9, 10). A server without the call answers HrFail.
    virtual HResult GetLinkBacklog(std::int32_t H, std::int32_t& Backlog, std::int32_t& Result)
    {
        Backlog = 0;
        Result = ResultNotConnected;
        (void)H;
        return HrFail;
    }

    // Queue watching. A server that can tell its caller which queues of a handle a read may find
    // something in answers true and calls Wake, in the caller's thread, whenever a queue may have become worth a read; a read of a queue for which
    // QueueMayHold is false would answer as the last read of it did, so the caller need not
    // make it. An empty Wake stops the calls. A server that cannot tell answers false, and
    // QueueMayHold is always true.
    virtual bool WatchQueues(std::function<void()> Wake)
    {
        (void)Wake;
        return false;
    }
    virtual bool QueueMayHold(std::int32_t H, std::uint32_t Kinds)
    {
        (void)H;
        (void)Kinds;
        return true;
    }

    // How the last call ended apart from what the server answered: HrOk when the server answered
    // it, else the negative code it gave for want of an answer. HrServerUnavailable says the
    // server is gone (nothing to connect to, or it closed the connection or sent what no server
    // sends), so that the caller may look for the next one; HrServerTimeout says it is there but
    // did not answer in time. A server in this process always answers.
    virtual HResult LastCallEnd() const { return HrOk; }
    // Whether a call waits for the server's answer now: the wait lets events through, and a call
    // made meanwhile is refused (HrCallRefused). A server in this process never waits.
    virtual bool CallWaiting() const { return false; }
    // How late the last answer came: the milliseconds it took beyond the wait its call asked of
    // the server (what the caller's events took meanwhile not counted). A server in this process
    // answers at once.
    virtual int LastLatenessMs() const { return 0; }

    // A request that expects an answer: SendBlock, then, once the send has succeeded,
    // ReadBlockEx2 with TimeOut. Returns the send's HRESULT; ReadHr is the read's, HrReadNotMade
    // (with ReadResult ResultNothingQueued) when the send failed. A server reached over a
    // connection carries both calls at once; what each call does and answers stays that of the
    // two calls made one after the other.
    virtual HResult SendBlockThenRead(std::int32_t H, const Bytes& B, std::int32_t& SendResult, std::int32_t TimeOut,
                                      Bytes& Answer, std::int32_t& ReadResult, HResult& ReadHr)
    {
        const HResult Hr = SendBlock(H, B, SendResult);
        if (Hr != HrOk || SendResult != ResultOk) {
            ReadHr = HrReadNotMade;
            ReadResult = ResultNothingQueued;
            return Hr;
        }
        ReadHr = ReadBlockEx2(H, TimeOut, Answer, ReadResult);
        return Hr;
    }
};

} // namespace kvr::commserver
