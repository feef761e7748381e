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
#include <utility>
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

    using Clock = std::chrono::steady_clock;
    // The span of a transfer that a caller times itself, marked while the transfer runs: a
    // window's, from the user's command (the OK of its connection dialog) to the "Process"
    // window of its progress closing, with all the window does between.
    struct Span {
        std::optional<Clock::time_point> From, To;
    };

    // Runs Transfer, whose progress reports count 8 bytes for each of its blocks gone, beside
    // its floor: Start sent without a wait (when not empty), then Requests, Slice of them
    // whenever the transfer has gone that much further, the rest after it. The client's own
    // handler of the reports runs first at each. The transfer's time is the whole call, or the
    // span that Marked (when given) holds once it has run; either leaves out the floor's slices
    // run within it. False when either failed, or a span to time was not marked.
    bool Pair(::TKVRCommunicationClient& Client, const std::function<bool()>& Transfer, const commserver::Bytes& Start,
              const Blocks& Requests, std::size_t Slice, double& TransferSeconds, double& FloorSeconds,
              const Span* Marked = nullptr)
    {
        std::size_t done = 0;
        bool failed = false;
        FloorSeconds = 0;
        // Each slice of the floor: when it began, and how long it took.
        std::vector<std::pair<Clock::time_point, double>> slices;
        const auto upTo = [&](std::size_t To) {
            const auto start = Clock::now();
            std::int32_t sent = -1;
            if (done == 0 && To > 0 && !Start.empty() && (FProxy.SendBlock(FHandle, Start, sent) != 0 || sent != 0))
                failed = true;
            commserver::Bytes answer;
            for (; done < To && !failed; ++done)
                failed = !Call(Requests[done], answer);
            slices.emplace_back(start, Seconds(Clock::now() - start));
            FloorSeconds += slices.back().second;
        };
        const ::TKVRCommunicationClient::TProgressEvent own = Client.OnProgress;
        Client.OnProgress = [&](::TKVRCommunicationClient* Sender, int Bytes, int BytesSum, int BytesTotal) {
            if (own)
                own(Sender, Bytes, BytesSum, BytesTotal);
            const std::size_t gone = std::min(static_cast<std::size_t>(std::max(Bytes, 0)) / 8, Requests.size());
            if (gone >= done + Slice)
                upTo(gone);
        };
        const auto start = Clock::now();
        const bool ok = Transfer();
        const auto end = Clock::now();
        Client.OnProgress = own;
        const bool marked = Marked == nullptr || (Marked->From && Marked->To && *Marked->From <= *Marked->To);
        const Clock::time_point from = Marked != nullptr && marked ? *Marked->From : start;
        const Clock::time_point to = Marked != nullptr && marked ? *Marked->To : end;
        TransferSeconds = Seconds(to - from);
        for (const auto& [began, seconds] : slices)
            if (began >= from && began < to)
                TransferSeconds -= seconds;
        upTo(Requests.size());
        return ok && !failed && marked;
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
    static double Seconds(Clock::duration D) { return std::chrono::duration<double>(D).count(); }

    commserver::CommServerProxy& FProxy;
    std::int32_t FHandle;
};

} // namespace kvr::bench
