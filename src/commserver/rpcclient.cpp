/*
 * Implements the typed ICommServer calls on top of the single virtual transact. Each method packs
 * its inputs as RpcValues and unpacks the reply's outputs only when the server answered; otherwise
 * the out-parameters keep their values and only the HRESULT comes back. Two client-side queues sit
 * in front of the reads: held_ keeps blocks that a combined send-and-read fetched after the send
 * failed, and readAhead_ keeps datagrams a burst fetched beyond the first. Reads drain these
 * queues before making a call, and opening or closing a handle discards its held blocks.
 * QueueMayHold answers from these queues and, when notices are trusted, from what the server last
 * told of the handle.
 */
#include "commserver/rpcclient.h"

#include <algorithm>

namespace kvr::commserver {

// Used by every method whose only output is one i32. When the call went unanswered, Result keeps
// whatever the caller had in it.
HResult RpcClientBase::resultOnly(RpcMethod method, RpcValues inputs, std::int32_t& Result)
{
    RpcReply reply = transact(method, std::move(inputs), 0);
    if (!reply.answered())
        return reply.hresult;
    Result = rpcInt(reply.outputs, 0);
    return reply.hresult;
}

namespace {

// The answer of a read: its bytes and Result, when the server handled the call.
HResult bytesAnswer(RpcReply& reply, Bytes& B, std::int32_t& Result)
{
    if (!reply.answered())
        return reply.hresult;
    // The outputs have already been checked against the "bi" signature, so index 0 holds Bytes and
    // index 1 holds the i32 Result.
    B = std::move(std::get<Bytes>(reply.outputs.at(0)));
    Result = rpcInt(reply.outputs, 1);
    return reply.hresult;
}

// Answers a read from what was taken earlier for it, in order: the first entry, which then goes.
template <class Entries, class Key>
bool takeFirst(Entries& entries, const Key& key, Bytes& B, std::int32_t& Result)
{
    // Key is the handle for held_ and the (handle, method) pair for readAhead_.
    const auto it = entries.find(key);
    if (it == entries.end())
        return false;
    B = std::move(it->second.front());
    it->second.pop_front();
    // An emptied deque is erased so that count() in QueueMayHold finds a key only while it still
    // holds entries.
    if (it->second.empty())
        entries.erase(it);
    // Only blocks that were read successfully are ever stored, so a stored entry always answers
    // ResultOk.
    Result = ResultOk;
    return true;
}

} // namespace

HResult RpcClientBase::bytesAndResult(RpcMethod method, RpcValues inputs, Bytes& B, std::int32_t& Result, std::int32_t waitHintMs)
{
    RpcReply reply = transact(method, std::move(inputs), waitHintMs);
    return bytesAnswer(reply, B, Result);
}

HResult RpcClientBase::CloseConnection(std::int32_t H, std::int32_t& Result)
{
    // Blocks held from the handle's previous connection are dropped, so a read on the new one
    // never returns them.
    held_.erase(H);
    return resultOnly(RpcMethod::CloseConnection, {H}, Result);
}
HResult RpcClientBase::GetUDPStatus(std::int32_t H, std::int32_t& Result) { return resultOnly(RpcMethod::GetUDPStatus, {H}, Result); }
HResult RpcClientBase::GetVersion(std::int32_t& Version) { return resultOnly(RpcMethod::GetVersion, {}, Version); }
HResult RpcClientBase::OpenSerialConnection(std::int32_t H, std::int32_t Port, std::int32_t& Result)
{
    held_.erase(H);
    return resultOnly(RpcMethod::OpenSerialConnection, {H, Port}, Result);
}
HResult RpcClientBase::OpenTCPConnection(std::int32_t H, const std::string& Host, std::int32_t Port, std::int32_t& Result)
{
    held_.erase(H);
    return resultOnly(RpcMethod::OpenTCPConnection, {H, Host, Port}, Result);
}
HResult RpcClientBase::ReadBlock(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    // A held block answers at once with HrOk and costs no trip to the server.
    return takeHeld(H, B, Result) ? HrOk : bytesAndResult(RpcMethod::ReadBlock, {H}, B, Result);
}
HResult RpcClientBase::ReadUDPBlock(std::int32_t H, Bytes& B, std::int32_t& Result) { return readDatagram(RpcMethod::ReadUDPBlock, H, B, Result); }
HResult RpcClientBase::SendBlock(std::int32_t H, const Bytes& B, std::int32_t& Result) { return resultOnly(RpcMethod::SendBlock, {H, B}, Result); }
HResult RpcClientBase::SendUDPBlock(std::int32_t H, const Bytes& B, std::int32_t& Result) { return resultOnly(RpcMethod::SendUDPBlock, {H, B}, Result); }
HResult RpcClientBase::ReadBlockEx(std::int32_t H, std::int32_t TimeOut, Bytes& B, std::int32_t& Result)
{
    // TimeOut goes both to the server and as the wait hint, so the transport allows the server to
    // hold the reply that long.
    return takeHeld(H, B, Result) ? HrOk : bytesAndResult(RpcMethod::ReadBlockEx, {H, TimeOut}, B, Result, TimeOut);
}
HResult RpcClientBase::SetFilter(std::int32_t H, std::int32_t Filter, std::int32_t FilterMask, std::int32_t& Result) { return resultOnly(RpcMethod::SetFilter, {H, Filter, FilterMask}, Result); }
HResult RpcClientBase::ReadUDPBroadCasts(std::int32_t H, Bytes& B, std::int32_t& Result) { return bytesAndResult(RpcMethod::ReadUDPBroadCasts, {H}, B, Result); }
HResult RpcClientBase::OpenConnection(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    held_.erase(H);
    return resultOnly(RpcMethod::OpenConnection, {H, B}, Result);
}
HResult RpcClientBase::Ping(const std::string& Host, std::int32_t TimeOut, std::int32_t& ResponseTime)
{
    RpcReply reply = transact(RpcMethod::Ping, {Host, TimeOut}, TimeOut);
    if (!reply.answered())
        return reply.hresult;
    ResponseTime = rpcInt(reply.outputs, 0);
    return reply.hresult;
}
HResult RpcClientBase::SetLogging(std::int32_t H, std::int32_t LogTypes, std::int32_t& Result) { return resultOnly(RpcMethod::SetLogging, {H, LogTypes}, Result); }
HResult RpcClientBase::LogText(std::int32_t H, const std::string& Action, const std::string& Text, std::int32_t LogType, std::int32_t& Result) { return resultOnly(RpcMethod::LogText, {H, Action, Text, LogType}, Result); }
HResult RpcClientBase::AddKnownDevice(std::int32_t H, const Bytes& B, std::int32_t& Result) { return resultOnly(RpcMethod::AddKnownDevice, {H, B}, Result); }
HResult RpcClientBase::RemoveKnownDevice(std::int32_t H, const Bytes& B, std::int32_t& Result) { return resultOnly(RpcMethod::RemoveKnownDevice, {H, B}, Result); }
HResult RpcClientBase::ReadBlock2(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    return takeHeld(H, B, Result) ? HrOk : bytesAndResult(RpcMethod::ReadBlock2, {H}, B, Result);
}
HResult RpcClientBase::ReadBlockEx2(std::int32_t H, std::int32_t TimeOut, Bytes& B, std::int32_t& Result)
{
    return takeHeld(H, B, Result) ? HrOk : bytesAndResult(RpcMethod::ReadBlockEx2, {H, TimeOut}, B, Result, TimeOut);
}
HResult RpcClientBase::GetUDPStatusV6(std::int32_t H, std::int32_t& Result) { return resultOnly(RpcMethod::GetUDPStatusV6, {H}, Result); }
HResult RpcClientBase::ReadUDPBlockV6(std::int32_t H, Bytes& B, std::int32_t& Result) { return readDatagram(RpcMethod::ReadUDPBlockV6, H, B, Result); }
HResult RpcClientBase::SendUDPBlockV6(std::int32_t H, const Bytes& B, std::int32_t& Result) { return resultOnly(RpcMethod::SendUDPBlockV6, {H, B}, Result); }
HResult RpcClientBase::ReadUDPBroadCastsV6(std::int32_t H, Bytes& B, std::int32_t& Result) { return bytesAndResult(RpcMethod::ReadUDPBroadCastsV6, {H}, B, Result); }
HResult RpcClientBase::ReadOSBroadCasts(std::int32_t H, Bytes& B, std::int32_t& Result) { return bytesAndResult(RpcMethod::ReadOSBroadCasts, {H}, B, Result); }
HResult RpcClientBase::SendOSBroadCast(std::int32_t H, const Bytes& B, std::int32_t& Result) { return resultOnly(RpcMethod::SendOSBroadCast, {H, B}, Result); }
HResult RpcClientBase::GetLinkBacklog(std::int32_t H, std::int32_t& Backlog, std::int32_t& Result)
{
    RpcReply reply = transact(RpcMethod::GetLinkBacklog, {H}, 0);
    if (!reply.answered())
        return reply.hresult;
    Backlog = rpcInt(reply.outputs, 0);
    Result = rpcInt(reply.outputs, 1);
    return reply.hresult;
}

bool RpcClientBase::QueueMayHold(std::int32_t H, std::uint32_t Kinds)
{
    // The local queues count whether or not notices are trusted. After them, an untrusted server
    // or a handle it told nothing of may hold anything; otherwise the answer is true when any
    // requested kind bit was told. Example: told_[5] = QueueUdp with Kinds = QueueBlocks and
    // nothing held gives false.
    if ((Kinds & QueueBlocks) && held_.count(H) != 0)
        return true;
    if (((Kinds & QueueUdp) && readAhead_.count({H, RpcMethod::ReadUDPBlock}) != 0) ||
        ((Kinds & QueueUdpV6) && readAhead_.count({H, RpcMethod::ReadUDPBlockV6}) != 0))
        return true;
    if (!trusted_)
        return true;
    const auto it = told_.find(H);
    return it == told_.end() || (it->second & Kinds) != 0;
}

bool RpcClientBase::takeHeld(std::int32_t H, Bytes& B, std::int32_t& Result) { return takeFirst(held_, H, B, Result); }

HResult RpcClientBase::readDatagram(RpcMethod method, std::int32_t H, Bytes& B, std::int32_t& Result)
{
    // The method is part of the key, so the IPv4 and IPv6 datagram queues of one handle keep
    // separate read-ahead and burst sizes.
    const auto key = std::make_pair(H, method);
    if (takeFirst(readAhead_, key, B, Result))
        return HrOk;
    // A device's status and record come together, and several devices in the same second. A
    // burst that came back full leaves more behind: the next one is larger, so that a queue that
    // grew while the server answered late (each burst one trip) is read out in a few trips and
    // what came last (a global logic's new state) is not read only seconds after it came.
    auto& burst = burst_[key];
    // A new key starts at 0 and is raised to 8; a doubling past 64 is cut back, so the sequence is
    // 8, 16, 32, 64, 64.
    burst = std::clamp<std::size_t>(burst, FirstBurst, LargestBurst);
    // Without trusted notices exactly one call is made, so nothing is read ahead.
    std::vector<RpcReply> replies = transactRepeated(method, {H}, trusted_ ? burst : 1);
    // The entries in the order the server gave them; a reply that found the queue empty may
    // come before one that found a datagram just arrived.
    std::deque<Bytes> entries;
    // Failed replies and replies that found the queue empty are skipped wherever they fall, so
    // only datagrams end up in entries.
    for (RpcReply& reply : replies)
        if (reply.answered() && rpcInt(reply.outputs, 1) == ResultOk)
            entries.push_back(std::move(std::get<Bytes>(reply.outputs.at(0))));
    // The burst doubles only when every reply brought a datagram and more than one call was made.
    // Example: 8 replies with 8 datagrams gives 16, while 8 replies with 5 gives 8 again. The
    // single reply of the default transactRepeated always resets to 8.
    burst = entries.size() >= replies.size() && replies.size() > 1 ? burst * 2 : FirstBurst;
    if (entries.empty())
        return bytesAnswer(replies.front(), B, Result);
    B = std::move(entries.front());
    entries.pop_front();
    if (!entries.empty())
        readAhead_[key] = std::move(entries);
    Result = ResultOk;
    return HrOk;
}

std::vector<RpcReply> RpcClientBase::transactRepeated(RpcMethod method, const RpcValues& inputs, std::size_t /*count*/)
{
    // The default ignores count and makes one call, so readDatagram never grows a burst through
    // it.
    return {transact(method, inputs, 0)};
}

void RpcClientBase::transactBoth(RpcMethod first, RpcValues firstInputs, RpcMethod second, RpcValues secondInputs,
                                 std::int32_t waitHintMs, RpcReply& firstReply, std::optional<RpcReply>& secondReply)
{
    firstReply = transact(first, std::move(firstInputs), 0);
    secondReply.reset();
    if (firstReply.hresult == HrOk && rpcInt(firstReply.outputs, 0) == 0)
        secondReply = transact(second, std::move(secondInputs), waitHintMs);
}

HResult RpcClientBase::SendBlockThenRead(std::int32_t H, const Bytes& B, std::int32_t& SendResult, std::int32_t TimeOut,
                                         Bytes& Answer, std::int32_t& ReadResult, HResult& ReadHr)
{
    RpcReply sent;
    std::optional<RpcReply> read;
    transactBoth(RpcMethod::SendBlock, {H, B}, RpcMethod::ReadBlockEx2, {H, TimeOut}, TimeOut, sent, read);
    // These defaults stand whenever no read reply can be reported.
    ReadHr = HrReadNotMade;
    ReadResult = ResultNothingQueued;
    // The send went unanswered, so SendResult is left untouched.
    if (!sent.answered())
        return sent.hresult;
    SendResult = rpcInt(sent.outputs, 0);
    const bool readAnswered = read && read->answered();
    if (sent.hresult != HrOk || SendResult != ResultOk) {
        // The read travelled with the send; a block it took waits for the next read.
        if (readAnswered && read->hresult == HrOk && rpcInt(read->outputs, 1) == ResultOk)
            held_[H].push_back(std::move(std::get<Bytes>(read->outputs.at(0))));
        return sent.hresult;
    }
    if (!read)
        return sent.hresult;
    ReadHr = read->hresult;
    // A read that was made but went unanswered reports its cause in ReadHr, while Answer and
    // ReadResult stay as set before.
    if (readAnswered) {
        Answer = std::move(std::get<Bytes>(read->outputs.at(0)));
        ReadResult = rpcInt(read->outputs, 1);
    }
    return sent.hresult;
}

} // namespace kvr::commserver
