#pragma once
// The floor of a client transfer: the very blocks the transfer sends, each one call of the proxy
// that sends it and waits for its answer, as the client pipelines them, on a bare handle of the
// same server to the same device. A transfer and its floor run as one pair, the floor slice by
// slice in the pauses the transfer makes at its progress reports, so that what else the machine
// does falls on both alike.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "client/kvrcommunicationclient.h"
#include "client/transferblocks.h"
#include "commserver/commserverproxy.h"
#include "commserver/deviceframe.h"

namespace kvr::bench {

using Blocks = std::vector<commserver::Bytes>;

inline commserver::Bytes ClientBlock(std::uint32_t ID, std::span<const std::uint8_t> Data = {})
{
    return commserver::clientBlockFromFrame(commserver::makeDeviceFrame(ID, Data));
}

// The blocks of LoadToTarget after its start block: the image's 8-byte pieces, the last first.
inline Blocks ImageWriteBlocks(std::span<const std::uint8_t> Image)
{
    Blocks blocks;
    const int size = static_cast<int>(Image.size());
    for (int pos = size / 8 * 8; pos >= 0; pos -= 8) {
        const int length = std::min(size - pos, 8);
        if (length > 0)
            blocks.push_back(ClientBlock(client::transfer::ImageWriteID(static_cast<unsigned>(pos) / 8 + 1),
                                         Image.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(length))));
    }
    return blocks;
}

// The read requests of LoadFromTarget for an image of Size bytes.
inline Blocks ImageReadBlocks(std::size_t Size)
{
    Blocks blocks;
    for (std::size_t block = 1; block <= (Size + 7) / 8; ++block)
        blocks.push_back(ClientBlock(client::transfer::ImageReadID(static_cast<unsigned>(block))));
    return blocks;
}

class TransferFloor {
public:
    TransferFloor(commserver::CommServerProxy& Proxy, std::int32_t Handle) : FProxy(Proxy), FHandle(Handle) {}

    // What of a transfer is timed: the whole call, or the span from its first progress report to
    // its last with what the client's own handler of the reports does at both (a window that
    // shows its progress, from the report that shows it to the one that hides it), which leaves
    // out what the call does before its blocks go (a window's connection dialog).
    enum class Timed { WholeCall, Reports };

    // Runs Transfer, whose progress reports count 8 bytes for each of its blocks gone, beside
    // its floor: Start sent without a wait (when not empty), then Requests, Slice of them
    // whenever the transfer has gone that much further, the rest after it. The client's own
    // handler of the reports runs first at each. The transfer's time leaves the floor's out.
    // False when either failed, or the transfer reported no progress when its reports are timed.
    bool Pair(::TKVRCommunicationClient& Client, const std::function<bool()>& Transfer, const commserver::Bytes& Start,
              const Blocks& Requests, std::size_t Slice, double& TransferSeconds, double& FloorSeconds,
              Timed What = Timed::WholeCall)
    {
        std::size_t done = 0;
        bool failed = false;
        FloorSeconds = 0;
        const auto upTo = [&](std::size_t To) {
            const auto start = Clock::now();
            std::int32_t sent = -1;
            if (done == 0 && To > 0 && !Start.empty() && (FProxy.SendBlock(FHandle, Start, sent) != 0 || sent != 0))
                failed = true;
            commserver::Bytes answer;
            for (; done < To && !failed; ++done)
                failed = !Call(Requests[done], answer);
            FloorSeconds += Seconds(Clock::now() - start);
        };
        const ::TKVRCommunicationClient::TProgressEvent own = Client.OnProgress;
        std::optional<Clock::time_point> firstReport;
        Clock::time_point lastReport;
        double floorBeforeLast = 0;
        Client.OnProgress = [&](::TKVRCommunicationClient* Sender, int Bytes, int BytesSum, int BytesTotal) {
            if (!firstReport)
                firstReport = Clock::now();
            if (own)
                own(Sender, Bytes, BytesSum, BytesTotal);
            lastReport = Clock::now();
            floorBeforeLast = FloorSeconds;
            const std::size_t gone = std::min(static_cast<std::size_t>(std::max(Bytes, 0)) / 8, Requests.size());
            if (gone >= done + Slice)
                upTo(gone);
        };
        const auto start = Clock::now();
        const bool ok = Transfer();
        const auto end = Clock::now();
        Client.OnProgress = own;
        if (What == Timed::WholeCall)
            TransferSeconds = Seconds(end - start) - FloorSeconds;
        else
            TransferSeconds = firstReport ? Seconds(lastReport - *firstReport) - floorBeforeLast : 0;
        upTo(Requests.size());
        return ok && !failed && (What == Timed::WholeCall || firstReport);
    }

    // One request and its answer, as the client makes it.
    bool Call(const commserver::Bytes& Block, commserver::Bytes& Answer)
    {
        std::int32_t sent = -1, read = -1;
        commserver::HResult readHr = 0;
        FProxy.SendBlockThenRead(FHandle, Block, sent, 1000, Answer, read, readHr);
        return sent == 0 && readHr == 0 && read == 0;
    }

private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::duration D) { return std::chrono::duration<double>(D).count(); }

    commserver::CommServerProxy& FProxy;
    std::int32_t FHandle;
};

} // namespace kvr::bench
