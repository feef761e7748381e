/*
 * Drives the factory test for one device. The constructor takes the module list, project ID and
 * name from the device status. Run calls CollectHardware, which reads each module's info over the
 * maintenance frame and probes ten card slots on kind-4 modules, then calls FetchProtocols, which
 * downloads each card's protocol through the HttpFetcher. The protocol text is added to the card's
 * entry and to Memo. Progress runs up to ProgressMax, the second half for downloads, and every
 * SetStatus notifies Changed.
 */
#include "service/factorytest/factorytestrun.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/codepage.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/wireids.h"
#include "service/maintenance/maintenanceframe.h"
#include "service/maintenance/mtnmessages.h"
#include "service/moduleinfo/moduletexts.h"

namespace kvr::service {

namespace {


// Only spaces are stripped; empty or all-space input gives an empty string, and " AB " gives "AB".
std::string Trim(std::string S)
{
    const auto first = S.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return S.substr(first, S.find_last_not_of(' ') - first + 1);
}

} // namespace

FactoryTestRun::FactoryTestRun(MaintenanceFrame& Frame, const TDeviceInfo_cza& Device, HttpFetcher& Http, std::string BaseUrl)
    : F(Frame), FHttp(Http), FBase(std::move(BaseUrl))
{
    for (const auto& e : Device.Status.Entries)
        FModules.push_back(e.Value);
    // Three modules give 66 steps. Advance caps progress at this value, so a carrier's extra slot
    // steps cannot overshoot it.
    ProgressMax = 2 * static_cast<int>(FModules.size()) + 60;
    // The four bytes of ProjectID become four characters, high byte first: 0x41424344 gives
    // "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8)
        FProject += static_cast<char>(Device.Status.ProjectID >> shift & 0xFF);
    FName = Trim(Device.Status.Name.substr(0, 10));
}

void FactoryTestRun::SetStatus(std::string Text)
{
    Status = std::move(Text);
    if (Changed)
        Changed();
}

void FactoryTestRun::Advance()
{
    Progress = std::min(Progress + 1, ProgressMax);
}

bool FactoryTestRun::Run()
{
    Memo.clear();
    Progress = 0;
    bool ok = CollectHardware();
    if (ok) {
        // Downloads start from the midpoint, however many steps the collection took.
        Progress = ProgressMax / 2;
        ok = FetchProtocols();
    }
    // The bar is filled even when the run fails.
    Progress = ProgressMax;
    if (Changed)
        Changed();
    return ok;
}

bool FactoryTestRun::Request(const KVRCANBlock& Asked, std::uint8_t* Out)
{
    // The reply starts as a copy of the request, so its ID is already set when it is handed over.
    KVRCANBlock reply = Asked;
    // Told by the callers through TellFailure: the server's words when it was to blame.
    if (!client::Answered(F.RequestLoggedBlock(Asked, reply, 0xFFFFFFFF, 0, 0)))
        return false;
    // Exactly 8 bytes are copied, so Out must have room for 8.
    std::copy_n(reply.Data.begin(), 8, Out);
    return true;
}

bool FactoryTestRun::CollectHardware()
{
    Entries.clear();
    // Only a missing connection fails the collection; a module that does not answer is reported
    // and skipped.
    if (!F.Connected()) {
        F.KVRCC().TellFailure(mmSerialNumbersFailed);
        return false;
    }
    for (std::uint16_t m : FModules)
        CollectModule(m);
    return true;
}

void FactoryTestRun::CollectModule(std::uint16_t M)
{
    std::uint8_t d[8] = {};
    KVRCANBlock moduleInfo;
    moduleInfo.ID = wire::ModuleInfoClass | M;
    if (!Request(moduleInfo, d)) {
        F.KVRCC().TellFailure(mmModuleNoAnswer);
        return;
    }
    TFactoryTest mod;
    // Module IDs fill both fields; for a module entry the summary prints Module as its serial
    // number.
    mod.Number = mod.Module = M;
    mod.Kind = d[0];
    mod.Position = d[1];
    for (int i = 0; i < 4; ++i)
        mod.Version[i] = d[4 + i];
    Entries.push_back(mod);
    Advance();
    SetStatus("Collecting hardware information: " + GetEntryName(mod));
    // Only modules of kind 4 carry card slots.
    if (mod.Kind != 4)
        return;
    for (int slot = 0; slot < 10; ++slot) {
        Advance();
        // A slot counts as empty when its first byte is 0 or 0xFF; a failed request skips the slot
        // without a message.
        if (!Request(Kvrdata_ns::CardPageRequest(M, static_cast<std::uint8_t>(slot), 0), d) || d[0] == 0 || d[0] == 0xFF)
            continue;
        const TCardHeader header = DecodeCardHeader(d);
        TFactoryTest card;
        card.Carrier = M;
        card.Kind = header.TypeCode;
        card.Revision = header.Revision;
        card.Slot = slot;
        card.Number = static_cast<std::int32_t>(header.Serial);
        Entries.push_back(card);
        SetStatus("Collecting hardware information: " + GetEntryName(card));
    }
}

std::string FactoryTestRun::GetCorrectionValues(std::uint16_t Carrier, int Slot)
{
    std::vector<std::uint8_t> page(CardPageSize, 0);
    // The page is read 8 bytes at a time. A single failed read reports incomplete data and gives
    // empty text, so no partial values are shown.
    for (std::size_t offset = 0; offset < CardPageSize; offset += 8) {
        if (!Request(Kvrdata_ns::CardPageRequest(Carrier, static_cast<std::uint8_t>(Slot), static_cast<std::uint8_t>(offset)), &page[offset])) {
            F.KVRCC().TellFailure(mmIncompleteData);
            return {};
        }
    }
    return CorrectionValuesText(page, Slot);
}

bool FactoryTestRun::FetchProtocols()
{
    const std::string stars(54, '*');
    for (TFactoryTest& e : Entries) {
        const std::string name = GetEntryName(e);
        const auto summary = [&](std::int32_t Serial) {
            char buf[64];
            e.AddText("Module:        " + name);
            std::snprintf(buf, sizeof buf, "Serial No.:    %d", Serial);
            e.AddText(buf);
            e.AddText("Factory test:  PASSED OK");
        };
        // Modules get the summary only; no download is made for them.
        if (!e.IsCard()) {
            summary(e.Module);
            Advance();
            continue;
        }
        SetStatus("Retrieving factory test protocol for : " + name);
        const std::string url = FBase + ProtocolPath(e.Number);
        FHttp.Get(url);
        FHttp.Wait(HttpDeadlineMs);
        int state = FHttp.State();
        // A state still 0 after the deadline is treated as a time-out, and the request is dropped.
        if (state == 0) {
            FHttp.Abort();
            state = 3;
        }
        bool stop = false;
        switch (state) {
        case 1:
            summary(e.Number);
            e.AddText("\n");
            e.AddText("\n");
            e.AddText("Detailed protocol: \n\n");
            // The server does not say how its text is coded: its bytes decide.
            e.AddText(diag::StoredTextOf(FHttp.Body()));
            e.AddText(GetCorrectionValues(static_cast<std::uint16_t>(e.Carrier), e.Slot));
            Advance();
            break;
        case 2: {
            summary(e.Number);
            // The summary alone would pass off a missing protocol as a result.
            const std::string why = FHttp.Failure();
            e.AddText("Detailed protocol could not be fetched: " + (why.empty() ? std::string("unknown reason") : why));
            break;
        }
        // A time-out or a connection failure ends the whole run, and later entries get no text. A
        // state-2 failure goes on to the next entry.
        case 3:
            SetStatus("HTTP Time out " + url);
            stop = true;
            break;
        default:
            SetStatus("Could not connect to KVR factory test protocol server");
            stop = true;
            break;
        }
        // Each entry's lines go to Memo followed by a blank line, 54 stars and another blank line;
        // this is also done for the entry that stops the run.
        Memo.insert(Memo.end(), e.Lines.begin(), e.Lines.end());
        Memo.insert(Memo.end(), {"", stars, ""});
        if (stop)
            return false;
    }
    return true;
}

} // namespace kvr::service
