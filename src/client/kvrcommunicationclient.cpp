// The component itself: construction, status and its popup, connections and client settings.

#include "client/kvrcommunicationclient.h"

#include <QThread>

#include <chrono>
#include <random>

#include "client/clientmessages.h"
#include "client/eventpump.h"
#include "client/serverhost.h"
#include "diagnostics/kvrinfoformat.h"
#include "kvrdata/byteorder.h"
#include "kvrdata/wireids.h"

using namespace Kvrdata_ns;
using kvr::commserver::HResult;

namespace kvr::client {

TClientModuleState& ClientModuleState()
{
    // One instance for the whole program, built on the first call; every client reads and writes
    // this same state.
    static TClientModuleState State;
    return State;
}

namespace {
bool IsTrimmed(char C)
{
    // The byte is compared as unsigned, so zero bytes, control characters and blanks are trimmed
    // while bytes 0x80 and above are kept.
    return static_cast<unsigned char>(C) <= ' ';
}
} // namespace

// Both ends are cut from the same copy. For example, "\0 AB \n" becomes "AB", and a text made only
// of such bytes becomes "".
std::string TrimText(const std::string& Text)
{
    std::size_t first = 0;
    std::size_t last = Text.size();
    while (first < last && IsTrimmed(Text[first]))
        ++first;
    while (last > first && IsTrimmed(Text[last - 1]))
        --last;
    return Text.substr(first, last - first);
}

std::string TrimRightText(const std::string& Text)
{
    std::size_t last = Text.size();
    while (last > 0 && IsTrimmed(Text[last - 1]))
        --last;
    return Text.substr(0, last);
}

TClientServices SystemServices()
{
    TClientServices S;
    S.Now = [] {
        // Milliseconds of the steady clock, so Now never goes back when the wall clock is changed;
        // GetTickCount keeps only its low 32 bits.
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    };
    S.ProcessMessages = [] { LetEventsThrough(); };
    S.Sleep = [](unsigned Ms) { QThread::msleep(Ms); };
    S.Host = std::make_shared<TLocalServerHost>();
    return S;
}

} // namespace kvr::client

using kvr::client::TFlagScope;

TKVRCommunicationClient::TKVRCommunicationClient(QObject* Owner, kvr::client::TClientServices S)
    : QObject(Owner)
    , Services(std::move(S))
{
    // The messages are registered first, so that everything the constructor may show can already
    // be formatted.
    TKVRFI fi("TKVRCommunicationClient::TKVRCommunicationClient");
    InfoFormatter->RegisterMessages(kvr::client::ClientMessages, kvr::client::ClientMessageCount);

    // GetStatusText reads this map with operator[], so a status without an entry here yields an
    // empty text and adds that entry.
    StatusTexts[dcsServerInitFailed] = "KVR Communication Server init failed";
    StatusTexts[dcsNotConnected] = "Not connected";
    StatusTexts[dcsConnected] = "Connected";
    StatusTexts[dcsTryingReconnect] = "Trying Reconnect";
    StatusTexts[dcsServerNotResponding] = "KVR Communication Server not responding. Restart the software.";

    std::random_device Seed;
    std::mt19937 Generator(Seed() ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The handle is drawn from 1 to 0x7FFFFFFF, so it is never zero or negative; mixing the clock
    // into the seed keeps two clients started together from drawing the same value when
    // random_device repeats itself.
    ClientHandle = std::uniform_int_distribution<std::int32_t>(1, 0x7FFFFFFF)(Generator);

    LastBlockTime = 0;
    LastSendTime = 0;
    Timer = new THighResTimer(this, false, Services.Designing);

    // While designing, no server is connected and the timer stays off, so the poll never runs.
    if (!Services.Designing) {
        ConnectServer();
        Timer->SetEnabled(true);
        Timer->SetInterval(FTimerInterval);
        Timer->OnTimer = [this](QObject* Sender) { OnTimer(Sender); };
    }
}

TKVRCommunicationClient::~TKVRCommunicationClient()
{
    // The poll is stopped and its handler dropped before the connection closes, so no tick reaches
    // a client being destroyed.
    Timer->SetEnabled(false);
    Timer->OnTimer = nullptr;
    // The queue watch is taken off only when this client set one, and before the close.
    if (Server && FWatching)
        Server->WatchQueues(nullptr);
    if (Server) {
        // The window that owns this client may be going too: its events wait.
        const kvr::client::TNoEvents Held;
        std::int32_t Result = 0;
        Server->CloseConnection(ClientHandle, Result);
    }
    Server.reset();
}

std::string TKVRCommunicationClient::GetStatusText()
{
    return StatusTexts[FStatus];
}

void TKVRCommunicationClient::SetStatus(TKVRClientStatus NewStatus)
{
    TKVRFI fi("TKVRCommunicationClient::SetStatus");
    // The box depends on the status held before the change, not the new one: it shows when the
    // client already said the server is not responding and more than TicksPopupMessage ms have
    // passed since the last box. The unsigned 32-bit difference survives the tick count wrapping.
    // With the initial LastPopupTick of 0xFFFFFFFF the difference is tick + 1, so no box shows
    // before tick 60000.
    if (FStatus == dcsServerNotResponding && TicksPopupMessage != 0 &&
        static_cast<std::uint32_t>(GetTickCount() - kvr::client::ClientModuleState().LastPopupTick) > TicksPopupMessage)
        ShowServerNotResponding();
    ChangeStatus(NewStatus);
}

void TKVRCommunicationClient::ShowServerNotResponding()
{
    auto& M = kvr::client::ClientModuleState();
    // The flag keeps a second box off the screen while one is already showing, including from
    // other clients.
    if (!M.PopupShowing) {
        TFlagScope Showing(M.PopupShowing, true);
        InfoFormatter->ShowMessage(kvr::client::msgServerNotResponding, "");
    }
    // The tick is taken after the box returns, so the next popup's wait starts when the user has
    // dismissed this one.
    M.LastPopupTick = GetTickCount();
}

void TKVRCommunicationClient::ChangeStatus(TKVRClientStatus NewStatus)
{
    // Setting the same status again raises no event and does not wake the poll.
    if (NewStatus != FStatus) {
        FStatus = NewStatus;
        // What the poll reads follows the status.
        Timer->Wake();
        DoStatusChanged();
    }
}

void TKVRCommunicationClient::SetTransferActive(bool Active)
{
    TKVRFI fi("TKVRCommunicationClient::SetTransferActive");
    if (Active == FTransferActive)
        return;
    FTransferActive = Active;
    DoStatusChanged();
}

TConnectionType TKVRCommunicationClient::GetConnectionType() const
{
    switch (ConnectionKind) {
    case dckBroadcast:
        // A broadcast address with a serial number of 255 or below counts as a COM link;
        // OpenSerialConnection stores the COM port number there.
        return FSerialNr <= 255 ? dctCOM : dctTCP;
    case dckFixedIP:
        return dctTCP;
    case dckCOMPort:
        return dctCOM;
    default:
        return dctUnknown;
    }
}

void TKVRCommunicationClient::SetOptions(TKVRClientOptions Value)
{
    TKVRFI fi("TKVRCommunicationClient::SetOptions");
    const auto Remote = OptionSet(dcoRemoteServerAllowed);
    if ((Value & Remote) != (FOptions & Remote))
        FOptions = Value;
}

void TKVRCommunicationClient::SetTimerInterval(unsigned Value)
{
    TKVRFI fi("TKVRCommunicationClient::SetTimerInterval");
    FTimerInterval = Value;
    Timer->SetInterval(Value);
}

void TKVRCommunicationClient::ResetFixedTicks()
{
    LastBlockTime = 0;
    LastSendTime = 0;
}

// Connections ---------------------------------------------------------------------------------

bool TKVRCommunicationClient::OpenConnection(TDeviceAddr& DA)
{
    TKVRFI fi("TKVRCommunicationClient::OpenConnection");
    // The link is recorded only once the server accepts it, so that a server replacing a lost one
    // can open it again.
    const TOpenedLink Link{TOpenedLink::lkAddress, DA, {}, 0};
    if (!OwnerLinkCall(Link))
        return false;
    // The client's short name travels inside the serialized address.
    DA.Client = ShortClient;
    std::vector<std::uint8_t> V;
    if (!DA.ToVariant(V)) {
        SetStatus(dcsNotConnected);
        return false;
    }
    std::int32_t Result = -1;
    const HResult Hr = Server->OpenConnection(ClientHandle, V, Result);
    V.clear();
    const bool Ok = Succeeded(Hr, Result);
    if (Ok) {
        SetHostIP(DA.IP);
        COMPort = DA.GetCOMPort();
        ConnectionKind = DA.CK;
        // Only the low 24 bits of the MAC are kept, e.g. 0x12345678 gives serial 0x345678.
        FSerialNr = DA.MAC & 0xFFFFFF;
        FOpenedLink = Link;
    }
    SetStatus(Ok ? dcsConnected : dcsNotConnected);
    // The poll keeps running only when PollAfter accepts how the call ended, whether the open
    // succeeded or not.
    Timer->SetEnabled(PollAfter(Hr));
    return Ok;
}

bool TKVRCommunicationClient::OpenTCPConnection()
{
    TKVRFI fi("TKVRCommunicationClient::OpenTCPConnection");
    std::optional<TOpenedLink> Link;
    // Without a host name and a nonzero port there is no link to ask for, and the method returns
    // false after the gate.
    if (!FHostname.empty() && TCPPort != 0)
        Link = TOpenedLink{TOpenedLink::lkTCP, {}, FHostname, TCPPort};
    if (!OwnerLinkCall(Link) || !Link)
        return false;
    std::int32_t Result = -1;
    const HResult Hr = Server->OpenTCPConnection(ClientHandle, FHostname, TCPPort, Result);
    const bool Ok = Succeeded(Hr, Result);
    if (Ok)
        FOpenedLink = Link;
    SetStatus(Ok ? dcsConnected : dcsNotConnected);
    Timer->SetEnabled(PollAfter(Hr));
    // A TCP link has no serial number, whatever the outcome.
    FSerialNr = 0;
    return Ok;
}

bool TKVRCommunicationClient::OpenSerialConnection()
{
    TKVRFI fi("TKVRCommunicationClient::OpenSerialConnection");
    std::optional<TOpenedLink> Link;
    if (COMPort != 0)
        Link = TOpenedLink{TOpenedLink::lkSerial, {}, {}, COMPort};
    if (!OwnerLinkCall(Link) || !Link)
        return false;
    std::int32_t Result = -1;
    const HResult Hr = Server->OpenSerialConnection(ClientHandle, COMPort, Result);
    const bool Ok = Succeeded(Hr, Result);
    if (Ok)
        FOpenedLink = Link;
    SetStatus(Ok ? dcsConnected : dcsNotConnected);
    Timer->SetEnabled(PollAfter(Hr));
    if (Ok) {
        ConnectionKind = dckCOMPort;
        // The COM port doubles as the serial number, so GetConnectionType reports COM for it.
        FSerialNr = static_cast<unsigned>(COMPort);
    }
    return Ok;
}

bool TKVRCommunicationClient::CloseConnection()
{
    TKVRFI fi("TKVRCommunicationClient::CloseConnection");
    if (!OwnerLinkCall(std::nullopt))
        return false;
    std::int32_t Result = -1;
    const HResult Hr = Server->CloseConnection(ClientHandle, Result);
    // The status drops to not connected even when the server refused the close; only the return
    // value tells the refusal.
    SetStatus(dcsNotConnected);
    Timer->SetEnabled(PollAfter(Hr));
    return Succeeded(Hr, Result);
}

long TKVRCommunicationClient::Ping(const std::string& Host, long Timeout)
{
    TKVRFI fi("TKVRCommunicationClient::Ping");
    if (!ServerAtHand())
        return -1;
    std::int32_t ResponseTime = -1;
    const HResult Hr = Server->Ping(Host, static_cast<std::int32_t>(Timeout), ResponseTime);
    // -1 covers both no server and a failed call; otherwise the value is whatever response time
    // the server reported.
    return Hr != 0 ? -1 : ResponseTime;
}

bool TKVRCommunicationClient::SendAddress(TAddressMethod Method, TDeviceAddr& DA)
{
    std::vector<std::uint8_t> V;
    if (!DA.ToVariant(V))
        return false;
    // Adding and removing differ only in the member function called, so this comparison is the one
    // place the direction is known.
    const bool Known = Method == &kvr::commserver::ICommServer::AddKnownDevice;
    // This change wins over one still owed for the address.
    std::erase_if(FSettings.AddressesOwed, [&V](const auto& Owed) { return Owed.first == V; });
    switch (SettingChanged()) {
    case TCallTurn::Waits: OweAddress(std::move(V), Known); return true;
    case TCallTurn::NoServer: return false;
    case TCallTurn::Go: break;
    }
    std::int32_t Result = -1;
    // The call goes through a pointer to a member function of the server interface, bound to the
    // current server object.
    const HResult Hr = (*Server.*Method)(ClientHandle, V, Result);
    if (!Succeeded(Hr, Result)) {
        // Not made (another call waited after all): owed like any setting.
        if (kvr::commserver::EndOfCall(Hr) == kvr::commserver::CallEnd::NotMade) {
            OweAddress(std::move(V), Known);
            return true;
        }
        return false;
    }
    // The address is removed before an add pushes it back, so KnownDevices holds each address at
    // most once, with the latest add at the end; a removal just drops it.
    std::erase(FSettings.KnownDevices, V);
    if (Known)
        FSettings.KnownDevices.push_back(std::move(V));
    return true;
}

void TKVRCommunicationClient::OweAddress(std::vector<std::uint8_t> Address, bool Known)
{
    // An earlier owed entry for the same address is dropped, so the list is ordered by each
    // address's last change and the last choice wins.
    std::erase_if(FSettings.AddressesOwed, [&Address](const auto& Owed) { return Owed.first == Address; });
    FSettings.AddressesOwed.emplace_back(std::move(Address), Known);
    Timer->Wake();
}

TKVRCommunicationClient::TCallTurn TKVRCommunicationClient::SettingChanged()
{
    const TCallTurn Turn = CallTurn();
    // The poll sends it once the call that waits has its answer.
    if (Turn == TCallTurn::Waits)
        Timer->Wake();
    return Turn;
}

bool TKVRCommunicationClient::SettingAnswered(HResult Hr)
{
    switch (kvr::commserver::EndOfCall(Hr)) {
    // Answered only means the server replied; SendOwedSettings still checks the result code of an
    // address call itself.
    case kvr::commserver::CallEnd::NotMade: return false; // still owed
    case kvr::commserver::CallEnd::ServerFailed: SetStatus(dcsServerNotResponding); return false;
    case kvr::commserver::CallEnd::Answered: break;
    }
    ServerAnswers();
    return true;
}

void TKVRCommunicationClient::SendOwedSettings()
{
    // The flag stays set for the whole send and returns to its previous value on every exit path,
    // including the early returns.
    const TFlagScope Sending(FSendingOwed, true);
    std::int32_t Result = 0;
    // Each value is paid before its call: one set again while the call waits (its wait lets the
    // keys through) is owed again, and goes next.
    while (FSettings.FilterOwed) {
        // The flag is cleared before the call; if the owner changes the filter while the call
        // waits, the flag is set again and the loop sends the newer pair next.
        FSettings.FilterOwed = false;
        if (!SettingAnswered(Server->SetFilter(ClientHandle, static_cast<std::int32_t>(FFilter),
                                               static_cast<std::int32_t>(FFilterMask), Result))) {
            // A call that was not answered leaves the value owed for a later try.
            FSettings.FilterOwed = true;
            return;
        }
    }
    while (FSettings.LoggingOwed) {
        FSettings.LoggingOwed = false;
        if (!SettingAnswered(Server->SetLogging(ClientHandle, static_cast<std::int32_t>(FSettings.LogTypes), Result))) {
            FSettings.LoggingOwed = true;
            return;
        }
    }
    while (!FSettings.AddressesOwed.empty() && Server) {
        // The front entry is copied rather than popped, so an unanswered call leaves it in place
        // for the next attempt.
        auto [Address, Known] = FSettings.AddressesOwed.front();
        const HResult Hr = Known ? Server->AddKnownDevice(ClientHandle, Address, Result)
                                 : Server->RemoveKnownDevice(ClientHandle, Address, Result);
        if (!SettingAnswered(Hr))
            return;
        // A change made meanwhile (the call let events through) is owed after this one.
        std::erase_if(FSettings.AddressesOwed,
                      [&](const auto& Owed) { return Owed.first == Address && Owed.second == Known; });
        // A refused address is no longer owed but is also not recorded in KnownDevices; only a
        // trace is left.
        if (Succeeded(Hr, Result)) {
            std::erase(FSettings.KnownDevices, Address);
            if (Known)
                FSettings.KnownDevices.push_back(std::move(Address));
        } else {
            InfoFormatter->Trace(0x4001, "TKVRCommunicationClient: a known device owed to the server was refused (%d)",
                                 static_cast<int>(Result));
        }
    }
}

bool TKVRCommunicationClient::AddKnownDevice(TDeviceAddr& DA)
{
    TKVRFI fi("TKVRCommunicationClient::AddKnownDevice");
    return SendAddress(&kvr::commserver::ICommServer::AddKnownDevice, DA);
}

bool TKVRCommunicationClient::RemoveKnownDevice(TDeviceAddr& DA)
{
    TKVRFI fi("TKVRCommunicationClient::RemoveKnownDevice");
    return SendAddress(&kvr::commserver::ICommServer::RemoveKnownDevice, DA);
}

bool TKVRCommunicationClient::SetLogging(long LogTypes)
{
    TKVRFI fi("TKVRCommunicationClient::SetLogging");
    FSettings.LogTypes = LogTypes;
    // A direct call replaces any logging value still owed.
    FSettings.LoggingOwed = false;
    switch (SettingChanged()) {
    case TCallTurn::Waits: FSettings.LoggingOwed = true; return true;
    case TCallTurn::NoServer: return false;
    case TCallTurn::Go: break;
    }
    std::int32_t Result = -1;
    const HResult Hr = Server->SetLogging(ClientHandle, static_cast<std::int32_t>(LogTypes), Result);
    if (kvr::commserver::EndOfCall(Hr) == kvr::commserver::CallEnd::NotMade) {
        FSettings.LoggingOwed = true;
        Timer->Wake();
        return true;
    }
    // Answered calls return the server's verdict; a call that was not made is reported as success
    // because it stays owed and the poll is woken to send it.
    return Succeeded(Hr, Result);
}

bool TKVRCommunicationClient::LogText(const std::string& Action, const std::string& Text, long LogType)
{
    TKVRFI fi("TKVRCommunicationClient::LogText");
    if (!ServerAtHand())
        return false;
    std::int32_t Result = -1;
    const HResult Hr = Server->LogText(ClientHandle, Action, Text, static_cast<std::int32_t>(LogType), Result);
    return Succeeded(Hr, Result);
}

namespace {
// Text of bytes up to the first zero byte.
std::string TextUpToZero(const std::uint8_t* Bytes, std::size_t Count)
{
    std::string Text;
    // At most Count bytes are read, so a name without a terminating zero stops at the field's end.
    for (std::size_t i = 0; i < Count && Bytes[i] != 0; ++i)
        Text.push_back(static_cast<char>(Bytes[i]));
    return Text;
}
} // namespace

bool TKVRCommunicationClient::GetDeviceInfos(std::string& PIDText, std::string& Name, unsigned& PID, unsigned& DID)
{
    TKVRFI fi("TKVRCommunicationClient::GetDeviceInfos");
    PIDText.clear();
    Name.clear();
    PID = 0;
    DID = 0;
    unsigned Serial = 0;
    unsigned Version = 0;
    // The outputs are already cleared, so a failure leaves empty texts and zero numbers.
    if (!GetSerialVersion(Serial, Version))
        return false;

    auto Request = [this](std::uint32_t ID, KVRCANBlock& Answer) {
        KVRCANBlock Req;
        Req.ID = ID;
        Answer = KVRCANBlock{};
        Answer.ID = ID;
        // An ID mask of all ones with zero length and data masks compares only the ID, so any
        // block with the requested ID is taken as the answer.
        return kvr::client::Answered(RequestBlockFiltered(Req, Answer, 0xFFFFFFFF, 0, 0, -1));
    };

    if (kvr::wire::IdentityInImage(Version)) {
        // Image bytes 8 to 31 and 72 to 87; image block n carries bytes (n - 1) * 8 on.
        std::array<std::uint8_t, 24> Head{};
        for (unsigned n = 2; n <= 4; ++n) {
            KVRCANBlock Answer;
            if (!Request(kvr::wire::ImageReadClass | n, Answer))
                return false;
            // Block n fills Head from offset (n - 2) * 8: block 2 gives image bytes 8 to 15, block
            // 4 gives 24 to 31.
            std::copy_n(Answer.Data.begin(), 8, Head.begin() + (n - 2) * 8);
            if (n == 2)
                PID = kvr::readBE32(Head, 4);
            if (n == 4)
                Name = TextUpToZero(Head.data() + 8, 10);
        }
        std::array<std::uint8_t, 16> Tail{};
        for (unsigned n = 0x0A; n <= 0x0B; ++n) {
            KVRCANBlock Answer;
            if (!Request(kvr::wire::ImageReadClass | n, Answer))
                return false;
            std::copy_n(Answer.Data.begin(), 8, Tail.begin() + (n - 0x0A) * 8);
        }
        // Tail holds image bytes 72 to 87, so offset 6 is image bytes 78 to 81.
        DID = kvr::readBE32(Tail, 6);
    } else {
        std::array<std::uint8_t, 32> I{};
        for (unsigned Page = 1; Page <= 4; ++Page) {
            KVRCANBlock Answer;
            if (!Request(kvr::wire::StreamReadClass | Page, Answer))
                return false;
            std::copy_n(Answer.Data.begin(), 8, I.begin() + (Page - 1) * 8);
        }
        // Byte 4 is sign-extended, so 0xFF gives DID 0xFFFFFFFF and 0x05 gives 5.
        DID = static_cast<unsigned>(static_cast<std::int32_t>(static_cast<std::int8_t>(I[4])));
        Name = TextUpToZero(I.data() + 12, 16);
        PID = kvr::readBE32(I, 28);
    }
    std::string Chars;
    // The PID is spelled as four characters, high byte first, then trimmed. For example,
    // 0x20414200 gives " AB\0", which becomes "AB".
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Chars.push_back(static_cast<char>((PID >> Shift) & 0xFF));
    PIDText = kvr::client::TrimText(Chars);
    return true;
}

std::string TKVRCommunicationClient::GetDeviceName(bool WithPID)
{
    TKVRFI fi("TKVRCommunicationClient::GetDeviceName");
    std::string PIDText;
    std::string Name;
    unsigned PID = 0;
    unsigned DID = 0;
    // A failed read is not reported: the name is empty, and with WithPID the result is " - ".
    GetDeviceInfos(PIDText, Name, PID, DID);
    return WithPID ? PIDText + " - " + Name : Name;
}

void TKVRCommunicationClient::SetServerMachine(const std::string& Machine)
{
    TKVRFI fi("TKVRCommunicationClient::SetServerMachine");
    // Setting the same machine again keeps the current server object.
    if (Machine == FServerMachine)
        return;
    FServerMachine = Machine;
    Server.reset();
    // An empty name, or a remote name while remote servers are not allowed, means the local
    // server.
    if (Machine.empty() || !(FOptions & OptionSet(dcoRemoteServerAllowed))) {
        if (HostCreateLocal() != 0 || !Server) {
            Server.reset();
            SetStatus(dcsServerInitFailed);
        }
        return;
    }
    if (Services.Host->CreateRemote(Machine, Server) != 0 || !Server) {
        Server.reset();
        SetStatus(dcsServerInitFailed);
        // The fallback runs through this method again: the stored name is now the remote one, so
        // "" differs from it and the local path runs; the recursion cannot go deeper, because ""
        // always takes that path.
        SetServerMachine("");
    }
}

std::string TKVRCommunicationClient::GetLocalComputerName()
{
    TKVRFI fi("TKVRCommunicationClient::GetLocalComputerName");
    // The empty name stands for the local machine throughout.
    return {};
}

void TKVRCommunicationClient::SetHostIP(unsigned IP)
{
    TKVRFI fi("TKVRCommunicationClient::SetHostIP");
    FHostIP = IP;
    FHostname = FormatIP(IP);
}

void TKVRCommunicationClient::SetHostname(const std::string& Text)
{
    TKVRFI fi("TKVRCommunicationClient::SetHostname");
    FHostname = Text;
    unsigned IP = 0;
    // A text that does not parse as an address changes only the host name; the old IP stays.
    if (StrToIP(IP, Text))
        FHostIP = IP;
}

void TKVRCommunicationClient::SetFilter(unsigned Value)
{
    TKVRFI fi("TKVRCommunicationClient::SetFilter");
    FFilter = Value;
    SendFilter();
}

void TKVRCommunicationClient::SetFilterMask(unsigned Value)
{
    TKVRFI fi("TKVRCommunicationClient::SetFilterMask");
    FFilterMask = Value;
    SendFilter();
}

void TKVRCommunicationClient::SendFilter()
{
    // Filter and mask go as one: what is owed is the pair as it stands when sent.
    FSettings.FilterOwed = true;
    // SendOwedSettings runs only at Go and only while the filter is still owed after the gate, so
    // it also sends whatever else is owed along with it.
    if (SettingChanged() == TCallTurn::Go && FSettings.FilterOwed)
        SendOwedSettings();
}
