#pragma once
// A fake server that answers late, for the service windows' widget tests.

#include <functional>
#include <utility>

#include "client/eventpump.h"
#include "commserver/fakecommserver.h"

namespace servicetest {

// A server that answers late: its first read of the status broadcasts or of the datagrams, once
// asked to, waits as the program's waits do, letting the events through, while the user clicks.
class LateServer : public kvr::commserver::FakeCommServer {
public:
    bool CallWaiting() const override { return FWaiting; }
    kvr::commserver::HResult ReadUDPBroadCasts(std::int32_t H, kvr::commserver::Bytes& B, std::int32_t& Result) override
    {
        Wait();
        return FakeCommServer::ReadUDPBroadCasts(H, B, Result);
    }
    kvr::commserver::HResult ReadUDPBlock(std::int32_t H, kvr::commserver::Bytes& B, std::int32_t& Result) override
    {
        Wait();
        return FakeCommServer::ReadUDPBlock(H, B, Result);
    }
    kvr::commserver::HResult OpenConnection(std::int32_t H, const kvr::commserver::Bytes& B, std::int32_t& Result) override
    {
        if (!Meanwhile && MeanwhileOpen)
            Meanwhile = std::exchange(MeanwhileOpen, nullptr);
        Wait();
        return FakeCommServer::OpenConnection(H, B, Result);
    }
    kvr::commserver::HResult SendBlock(std::int32_t H, const kvr::commserver::Bytes& B, std::int32_t& Result) override
    {
        if (!Meanwhile && MeanwhileSend)
            Meanwhile = std::exchange(MeanwhileSend, nullptr);
        Wait();
        return FakeCommServer::SendBlock(H, B, Result);
    }
    std::function<void()> Meanwhile;     // once, at the start of the next read's wait
    std::function<void()> MeanwhileOpen; // once, at the start of the next open's wait
    std::function<void()> MeanwhileSend; // once, at the start of the next send's wait

private:
    void Wait()
    {
        if (!Meanwhile)
            return;
        const std::function<void()> Act = std::exchange(Meanwhile, nullptr);
        FWaiting = true;
        Act();
        for (int Look = 0; Look < 20; ++Look)
            kvr::client::GoOnWaiting();
        FWaiting = false;
    }
    bool FWaiting = false;
};

} // namespace servicetest
