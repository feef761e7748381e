/*
 * Stands in for the communication server in memory: each server call is appended to calls_ and
 * answered at once from per-handle client state. begin is the gate shared by the calls: while
 * responding_ is false it records the call and stores silence_ as the last end, and the call
 * returns silence_ with its outputs untouched. Results queued by scriptResults override a method's
 * natural result one call at a time, and blocks reach a handle's queue through deliverBlock,
 * filtered as SetFilter set.
 */
#include "commserver/fakecommserver.h"

#include "kvrdata/byteorder.h"

namespace kvr::commserver {

// Appends rather than replaces: scripting {5} and then {7} for one method gives 5 to its next
// call, 7 to the one after, and its natural result from then on.
void FakeCommServer::scriptResults(RpcMethod method, std::vector<std::int32_t> results)
{
    auto& queue = scripted_[method];
    queue.insert(queue.end(), results.begin(), results.end());
}

void FakeCommServer::deliverBlock(std::int32_t H, const Bytes& block)
{
    // operator[] creates the handle's client on first use, so blocks can be delivered before the
    // handle is opened.
    Client& client = clients_[H];
    // The ID is the little-endian word at offset 2; a block under 6 bytes counts as ID 0. With
    // filter 0x100 and mask 0xF00, ID 0x1234 masks to 0x200 and is dropped, while ID 0x1180 masks
    // to 0x100 and is queued.
    const std::uint32_t id = block.size() >= 6 ? readLE32(block, 2) : 0;
    if ((id & client.mask) == (client.filter & client.mask))
        client.blocks.push_back(block);
}

std::vector<Bytes> FakeCommServer::sentBlocks(std::int32_t H) const
{
    // The queries use find, not operator[], so asking about an unknown handle creates no client
    // and gives an empty or false answer.
    const auto it = clients_.find(H);
    return it == clients_.end() ? std::vector<Bytes>{} : it->second.sent;
}

bool FakeCommServer::isConnected(std::int32_t H) const
{
    const auto it = clients_.find(H);
    return it != clients_.end() && it->second.connected;
}

std::size_t FakeCommServer::queuedBlocks(std::int32_t H) const
{
    const auto it = clients_.find(H);
    return it == clients_.end() ? 0 : it->second.blocks.size();
}

bool FakeCommServer::begin(Call call, std::int32_t& Result, std::int32_t natural)
{
    const RpcMethod method = call.method;
    // The call is recorded before the responding check, so a silent server's calls still show in
    // calls_.
    calls_.push_back(std::move(call));
    lastEnd_ = responding_ ? HrOk : silence_;
    // Result keeps whatever the caller had in it when the server is silent.
    if (!responding_)
        return false;
    Result = natural;
    auto it = scripted_.find(method);
    // A scripted value wins over natural; an empty queue falls back to it.
    if (it != scripted_.end() && !it->second.empty()) {
        Result = it->second.front();
        it->second.pop_front();
    }
    return true;
}

HResult FakeCommServer::pop(std::deque<Bytes>& queue, Bytes& B, std::int32_t& Result, std::int32_t emptyResult)
{
    // A scripted failure leaves the queue and B untouched, so the block is still there for the
    // next read.
    if (Result != ResultOk)
        return HrOk;
    if (queue.empty()) {
        // An empty queue yields emptyResult and leaves B as the caller passed it.
        Result = emptyResult;
        return HrOk;
    }
    B = std::move(queue.front());
    queue.pop_front();
    return HrOk;
}

HResult FakeCommServer::openResult(std::int32_t H, std::int32_t& Result)
{
    // The connected flag follows the result, so a scripted failing open also marks an already open
    // handle disconnected.
    clients_[H].connected = Result == ResultOk;
    return HrOk;
}

HResult FakeCommServer::CloseConnection(std::int32_t H, std::int32_t& Result)
{
    if (!begin({RpcMethod::CloseConnection, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    // Disconnects whatever result was scripted.
    clients_[H].connected = false;
    return HrOk;
}

HResult FakeCommServer::GetUDPStatus(std::int32_t H, std::int32_t& Result)
{
    return begin({RpcMethod::GetUDPStatus, H, {}, {}, {}}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::GetVersion(std::int32_t& Version)
{
    return begin({RpcMethod::GetVersion, 0, {}, {}, {}}, Version, version_) ? HrOk : silence_;
}

HResult FakeCommServer::OpenSerialConnection(std::int32_t H, std::int32_t Port, std::int32_t& Result)
{
    if (!begin({RpcMethod::OpenSerialConnection, H, {Port}, {}, {}}, Result, ResultOk))
        return silence_;
    return openResult(H, Result);
}

HResult FakeCommServer::OpenTCPConnection(std::int32_t H, const std::string& Host, std::int32_t Port, std::int32_t& Result)
{
    if (!begin({RpcMethod::OpenTCPConnection, H, {Port}, Host, {}}, Result, ResultOk))
        return silence_;
    return openResult(H, Result);
}

HResult FakeCommServer::OpenConnection(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::OpenConnection, H, {}, {}, B}, Result, ResultOk))
        return silence_;
    return openResult(H, Result);
}

HResult FakeCommServer::ReadBlock(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadBlock, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    return pop(clients_[H].blocks, B, Result, ResultNothingQueued);
}

HResult FakeCommServer::ReadBlock2(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadBlock2, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    return pop(clients_[H].blocks, B, Result, ResultNothingQueued);
}

// All four ReadBlock forms share the handle's one block queue; the time-out of the Ex forms is
// only recorded, never waited on.
HResult FakeCommServer::ReadBlockEx(std::int32_t H, std::int32_t TimeOut, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadBlockEx, H, {TimeOut}, {}, {}}, Result, ResultOk))
        return silence_;
    return pop(clients_[H].blocks, B, Result, ResultNothingQueued);
}

HResult FakeCommServer::ReadBlockEx2(std::int32_t H, std::int32_t TimeOut, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadBlockEx2, H, {TimeOut}, {}, {}}, Result, ResultOk))
        return silence_;
    return pop(clients_[H].blocks, B, Result, ResultNothingQueued);
}

HResult FakeCommServer::ReadUDPBlock(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadUDPBlock, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    return pop(clients_[H].udp, B, Result, ResultNothingQueued);
}

HResult FakeCommServer::ReadUDPBlockV6(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadUDPBlockV6, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    return pop(clients_[H].udpV6, B, Result, ResultNothingQueued);
}

HResult FakeCommServer::SendBlock(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    // The client is looked up before begin so the natural result can depend on it:
    // ResultNotConnected unless an open succeeded and no close came since.
    Client& client = clients_[H];
    if (!begin({RpcMethod::SendBlock, H, {}, {}, B}, Result, client.connected ? ResultOk : ResultNotConnected))
        return silence_;
    if (Result != ResultOk)
        return HrOk;
    // Only a send that ends ResultOk is kept in sent and passed to onSendBlock, which runs after
    // the block is recorded, so a hook may answer with deliverBlock.
    client.sent.push_back(B);
    if (onSendBlock)
        onSendBlock(H, B);
    return HrOk;
}

HResult FakeCommServer::SendUDPBlock(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    return begin({RpcMethod::SendUDPBlock, H, {}, {}, B}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::SendUDPBlockV6(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    return begin({RpcMethod::SendUDPBlockV6, H, {}, {}, B}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::SendOSBroadCast(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    return begin({RpcMethod::SendOSBroadCast, H, {}, {}, B}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::SetFilter(std::int32_t H, std::int32_t Filter, std::int32_t FilterMask, std::int32_t& Result)
{
    if (!begin({RpcMethod::SetFilter, H, {Filter, FilterMask}, {}, {}}, Result, ResultOk))
        return silence_;
    // The filter takes effect whenever the server responds, whatever result was scripted.
    clients_[H].filter = static_cast<std::uint32_t>(Filter);
    clients_[H].mask = static_cast<std::uint32_t>(FilterMask);
    return HrOk;
}

HResult FakeCommServer::ReadUDPBroadCasts(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadUDPBroadCasts, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    // The broadcast bytes are copied out, not consumed: every read gives the same bytes until they
    // are changed.
    B = broadcasts_;
    return HrOk;
}

HResult FakeCommServer::ReadUDPBroadCastsV6(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadUDPBroadCastsV6, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    B = broadcastsV6_;
    return HrOk;
}

HResult FakeCommServer::ReadOSBroadCasts(std::int32_t H, Bytes& B, std::int32_t& Result)
{
    if (!begin({RpcMethod::ReadOSBroadCasts, H, {}, {}, {}}, Result, ResultOk))
        return silence_;
    // A responding call returns B empty.
    B.clear();
    return HrOk;
}

HResult FakeCommServer::Ping(const std::string& Host, std::int32_t TimeOut, std::int32_t& ResponseTime)
{
    return begin({RpcMethod::Ping, 0, {TimeOut}, Host, {}}, ResponseTime, pingTime_) ? HrOk : silence_;
}

HResult FakeCommServer::SetLogging(std::int32_t H, std::int32_t LogTypes, std::int32_t& Result)
{
    return begin({RpcMethod::SetLogging, H, {LogTypes}, {}, {}}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::LogText(std::int32_t H, const std::string& Action, const std::string& Text, std::int32_t LogType, std::int32_t& Result)
{
    // Action and Text are recorded as one string joined by a newline.
    return begin({RpcMethod::LogText, H, {LogType}, Action + "\n" + Text, {}}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::AddKnownDevice(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    return begin({RpcMethod::AddKnownDevice, H, {}, {}, B}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::RemoveKnownDevice(std::int32_t H, const Bytes& B, std::int32_t& Result)
{
    return begin({RpcMethod::RemoveKnownDevice, H, {}, {}, B}, Result, ResultOk) ? HrOk : silence_;
}

HResult FakeCommServer::GetUDPStatusV6(std::int32_t H, std::int32_t& Result)
{
    return begin({RpcMethod::GetUDPStatusV6, H, {}, {}, {}}, Result, ResultOk) ? HrOk : silence_;
}

} // namespace kvr::commserver
