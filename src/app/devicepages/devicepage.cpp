/*
 * Reads and writes a device's header bytes and network settings for the device page, and parses
 * and formats the dotted addresses shown in mask edits. A DevicePage is built for one event from a
 * project and a device index, and every method looks the device up again, doing nothing when the
 * index is out of range. Fill sets the filling flag and leaves it set, so every writer is ignored
 * until EndFill. A caller must therefore call EndFill after putting the values into its controls.
 * Check-box bits go through one table of byte, mask and inversion, which is used both to read and
 * to write them.
 */
#include "app/devicepages/devicepage.h"

#include <QString>

#include <algorithm>
#include <cstdio>

#include "diagnostics/platform.h"
#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/potaccess.h"
#include "model/potnames.h"
#include "model/project.h"
#include "model/sourcenames.h"
#include "platform/prompter.h"

namespace kvr::app {

namespace {

constexpr std::uint8_t Bit7 = 0x80, Bit6 = 0x40, Bit5 = 0x20;
constexpr std::uint32_t DHCPFlag = 0x80000000u;

// Offset is a header byte and Mask the bit within it. Inverted means a set bit shows as an
// unchecked box.
struct BitPlace {
    std::size_t Offset;
    std::uint8_t Mask;
    bool Inverted;
};

BitPlace PlaceOf(HeaderBit Bit)
{
    switch (Bit) {
    case HeaderBit::TalkbackMatrix: return {model::dh::TalkOptions, Bit7, false};
    case HeaderBit::CrossFade: return {model::dh::SetupOptions, Bit7, false};
    case HeaderBit::SetupFader: return {model::dh::SetupOptions, Bit6, false};
    case HeaderBit::SetupRoutingSelectors: return {model::dh::SetupOptions, Bit5, true};
    case HeaderBit::SingleChannelMode: return {model::dh::ChannelMode, Bit7, false};
    }
    // A value outside the enum gets mask 0, so it reads as unchecked and a write leaves the byte
    // unchanged.
    return {model::dh::TalkOptions, 0, false};
}

// Reads the bit and flips it when the place is inverted. For example, SetupRoutingSelectors with
// bit 5 clear reads (false != true), which is checked.
bool Checked(const std::array<std::uint8_t, model::TDevice::HeaderSize>& Header, HeaderBit Bit)
{
    const BitPlace place = PlaceOf(Bit);
    return ((Header[place.Offset] & place.Mask) != 0) != place.Inverted;
}

std::string Hex8(std::uint32_t Value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", Value);
    return text;
}

std::string LocalAsctime(std::uint32_t Seconds)
{
    return diag::CTimeText(diag::FromSeconds(Seconds));
}

// Returns a reference, so the caller assigns straight into the settings it will write back.
// MailServer, and any value outside the enum, lands on the mail server field.
std::uint32_t& AddressField(model::TNetworkSettings& Settings, NetAddress Which)
{
    switch (Which) {
    case NetAddress::IP: return Settings.IP;
    case NetAddress::Mask: return Settings.Mask;
    case NetAddress::DNS: return Settings.DNS;
    case NetAddress::Gateway: return Settings.Gateway;
    case NetAddress::MailServer: break;
    }
    return Settings.MailServer;
}

} // namespace

std::string FormatAddress(std::uint32_t Address)
{
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(Address >> 24), int((Address >> 16) & 0xFF),
                  int((Address >> 8) & 0xFF), int(Address & 0xFF));
    return text;
}

std::optional<AddressKeyResult> AddressKey(std::string_view Shown, int Cursor, char Key)
{
    // "ddd.ddd.ddd.ddd": numbers start at 0, 4, 8 and 12, points stand at 3, 7 and 11.
    constexpr int Width = 15;
    if (static_cast<int>(Shown.size()) != Width || Cursor < 0 || Cursor > Width)
        return std::nullopt;
    std::string shown(Shown);
    if (Key >= '0' && Key <= '9') {
        const int at = Cursor % 4 == 3 ? Cursor + 1 : Cursor;
        if (at % 4 != 0 || at >= Width)
            return std::nullopt;
        shown[static_cast<std::size_t>(at)] = Key;
        shown[static_cast<std::size_t>(at) + 1] = shown[static_cast<std::size_t>(at) + 2] = '_';
        return AddressKeyResult{shown, at + 1};
    }
    // The edit steps over a point by itself once a number is full: a point typed then is the
    // one just passed.
    if (Key == '.' && Cursor % 4 == 0 && Cursor > 0)
        return AddressKeyResult{shown, Cursor};
    if (Key == '.' && Cursor < 12) {
        const int point = Cursor / 4 * 4 + 3;
        for (int i = Cursor; i < point; ++i)
            shown[static_cast<std::size_t>(i)] = '_';
        return AddressKeyResult{shown, point + 1};
    }
    return std::nullopt;
}

// Splits the text at points and ignores blanks and '_' inside each part. Every part needs one to
// three digits and a value of at most 255, and there must be exactly four parts. "192.1__.000.001"
// gives 0xC0010001. "1.2.3." fails on its empty last part, and "1.2.3.4.5" fails once a fifth part
// is read.
std::optional<std::uint32_t> ParseAddress(std::string_view Text)
{
    std::uint32_t address = 0;
    int parts = 0;
    std::size_t pos = 0;
    bool more = true;
    while (more && parts < 5) {
        const std::size_t end = std::min(Text.find('.', pos), Text.size());
        int value = 0, digits = 0;
        for (std::size_t i = pos; i < end; ++i) {
            const char c = Text[i];
            if (c == ' ' || c == '_')
                continue;
            if (c < '0' || c > '9' || ++digits > 3)
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (digits == 0 || value > 255)
            return std::nullopt;
        // Each part shifts the earlier ones up a byte, so the first part ends up as the top byte.
        address = (address << 8) | static_cast<std::uint32_t>(value);
        ++parts;
        more = end < Text.size();
        pos = end + 1;
    }
    if (parts != 4)
        return std::nullopt;
    return address;
}

model::TDevice* DevicePage::Device() const
{
    if (FDevice < 0 || FDevice >= FProject.DeviceCount())
        return nullptr;
    return FProject.Device(FDevice);
}

// Change edits a copy of the header, and the copy is written back with the change stamp. Nothing
// is read or written while filling.
void DevicePage::EditHeader(const std::function<void(Header&)>& Change)
{
    model::TDevice* device = Device();
    if (FFilling || !device)
        return;
    auto header = device->GetHeader();
    Change(header);
    device->SetHeader(header, true);
}

// Without a device the default values come back and the filling flag stays as it was. Otherwise
// the flag is set here and only EndFill clears it.
DevicePageValues DevicePage::Fill()
{
    DevicePageValues values;
    model::TDevice* device = Device();
    if (!device)
        return values;
    FFilling = true;
    const auto header = device->GetHeader();
    values.Name = device->GetName();
    values.FrameType = header[model::dh::FrameType];
    values.DeviceID = Hex8(device->GetDeviceID());
    // The supply byte holds the 5-V count in its high nibble and the 24-V count in its low nibble:
    // 0x21 gives 2 and 1.
    values.Supply5V = header[model::dh::PowerSupplies] >> 4;
    values.Supply24V = header[model::dh::PowerSupplies] & 0x0F;
    values.LastChanged = LocalAsctime(device->GetChangeTime());
    values.TalkbackMatrix = Checked(header, HeaderBit::TalkbackMatrix);
    values.CrossFade = Checked(header, HeaderBit::CrossFade);
    values.SetupFader = Checked(header, HeaderBit::SetupFader);
    values.SetupRoutingSelectors = Checked(header, HeaderBit::SetupRoutingSelectors);
    values.SingleChannelMode = Checked(header, HeaderBit::SingleChannelMode);
    values.PrepModeSource = readBE16(header, model::dh::PreparationLogic);
    values.PrepMode = model::GetLogicSourceName(FProject, values.PrepModeSource, FDevice);
    // The 24-V and 5-V supplies share four places, so three 5-V supplies leave a maximum of 1. The
    // maximum never goes below 0.
    values.Supply24VMax = std::max(0, 4 - values.Supply5V);
    values.External = header[model::dh::Units081];
    values.ChipCardID = device->GetChipCardID();
    model::TNetworkSettings settings;
    model::GetNetworkSettings(*device, settings);
    values.DHCP = (settings.Flags & DHCPFlag) != 0;
    values.Addresses[0] = FormatAddress(settings.IP);
    values.Addresses[1] = FormatAddress(settings.Mask);
    values.Addresses[2] = FormatAddress(settings.DNS);
    values.Addresses[3] = FormatAddress(settings.Gateway);
    values.Addresses[4] = FormatAddress(settings.MailServer);
    return values;
}

// The 5-V count is clamped to 1-4, and the 24-V count shrinks so the two sum to at most 4. For
// example, byte 0x22 with Count 3 gives 24-V min(2, 1) = 1, so the byte becomes 0x31.
void DevicePage::Set5VSupplies(int Count)
{
    EditHeader([&](Header& header) {
        const int supply5 = std::clamp(Count, 1, 4);
        const int supply24 = std::min(header[model::dh::PowerSupplies] & 0x0F, 4 - supply5);
        header[model::dh::PowerSupplies] = static_cast<std::uint8_t>(supply5 << 4 | supply24);
    });
}

// The 24-V count is clamped to what the 5-V count leaves: with four 5-V supplies only 0 is
// possible.
void DevicePage::Set24VSupplies(int Count)
{
    EditHeader([&](Header& header) {
        const int supply5 = header[model::dh::PowerSupplies] >> 4;
        const int supply24 = std::clamp(Count, 0, std::max(0, 4 - supply5));
        header[model::dh::PowerSupplies] = static_cast<std::uint8_t>(supply5 << 4 | supply24);
    });
}

// Item 0 removes the external unit. Any other item sets a count of 1 only when there was none, so
// an existing count survives choosing it again.
void DevicePage::SetExternalSupply(int Item)
{
    EditHeader([&](Header& header) {
        if (Item == 0)
            header[model::dh::Units081] = 0;
        else if (header[model::dh::Units081] == 0)
            header[model::dh::Units081] = 1;
    });
}

// The clamp keeps the count at 1 or more, so only SetExternalSupply(0) can clear the external
// unit.
void DevicePage::SetExternal24VSupplies(int Count)
{
    EditHeader([&](Header& header) {
        header[model::dh::Units081] = static_cast<std::uint8_t>(std::clamp(Count, 1, 4));
    });
}

// The bit is set when the box state differs from the inversion. A checked routing-selectors box
// therefore clears bit 5.
void DevicePage::SetHeaderBit(HeaderBit Bit, bool IsChecked)
{
    EditHeader([&](Header& header) {
        const BitPlace place = PlaceOf(Bit);
        if (IsChecked != place.Inverted)
            header[place.Offset] |= place.Mask;
        else
            header[place.Offset] &= static_cast<std::uint8_t>(~place.Mask);
    });
}

// Reads the settings, changes only the DHCP bit (the top bit of Flags) and writes them back, so
// the addresses stay.
void DevicePage::SetDHCP(bool IsChecked)
{
    model::TDevice* device = Device();
    if (FFilling || !device)
        return;
    model::TNetworkSettings settings;
    model::GetNetworkSettings(*device, settings);
    settings.Flags = IsChecked ? settings.Flags | DHCPFlag : settings.Flags & ~DHCPFlag;
    model::SetNetworkSettings(*device, settings);
}

// Text that does not parse writes nothing, so a partly typed address keeps the stored one. Storing
// an IP address turns DHCP off.
void DevicePage::SetAddress(NetAddress Which, std::string_view Text)
{
    model::TDevice* device = Device();
    if (FFilling || !device)
        return;
    const auto address = ParseAddress(Text);
    if (!address)
        return;
    model::TNetworkSettings settings;
    model::GetNetworkSettings(*device, settings);
    AddressField(settings, Which) = *address;
    if (Which == NetAddress::IP)
        settings.Flags &= ~DHCPFlag;
    model::SetNetworkSettings(*device, settings);
}

std::string DevicePage::Address(NetAddress Which) const
{
    model::TDevice* device = Device();
    if (!device)
        return {};
    model::TNetworkSettings settings;
    model::GetNetworkSettings(*device, settings);
    return FormatAddress(AddressField(settings, Which));
}

// The sender is zero-filled and then overwritten with as much of Text as fits. A longer text is
// cut off, and one that fills every byte keeps no zero terminator.
void DevicePage::SetSender(std::string_view Text)
{
    model::TDevice* device = Device();
    if (FFilling || !device)
        return;
    model::TNetworkSettings settings;
    model::GetNetworkSettings(*device, settings);
    settings.Sender.fill(0);
    std::copy_n(Text.begin(), std::min(Text.size(), settings.Sender.size()), settings.Sender.begin());
    model::SetNetworkSettings(*device, settings);
}

void DevicePage::SetChipCardID(std::string_view Text)
{
    if (model::TDevice* device = Device(); device && !FFilling)
        device->SetChipCardID(Text);
}

std::string DevicePage::ChipCardID() const
{
    const model::TDevice* device = Device();
    return device ? device->GetChipCardID() : std::string();
}

// The header is written without the stamp and the device is then marked changed directly. Unlike
// the other writers this does not check the filling flag.
void DevicePage::MakeDummy()
{
    model::TDevice* device = Device();
    if (!device)
        return;
    auto header = device->GetHeader();
    header[model::dh::DummyDevModel] = DummyDeviceModel;
    device->SetHeader(header, false);
    device->SetChangedFlag(true);
}

void DevicePage::ShowDeviceID(platform::Prompter& Prompter) const
{
    if (const model::TDevice* device = Device())
        Prompter.showMessage(QString::fromStdString("DevID:  " + Hex8(device->GetDeviceID())));
}

// A dummy device needs service level 2 and an extra confirmation, and then passes 64 instead of 1
// to GetFreeDeviceID. Every device must also pass the warning about global resources. The new ID
// is written big-endian into the header with a change stamp, and the old and new IDs are shown in
// turn.
bool DevicePage::CreateDeviceID(platform::Prompter& Prompter, int ServiceLevel)
{
    model::TDevice* device = Device();
    if (!device)
        return false;
    unsigned start = 1;
    if (device->IsDummy()) {
        start = 64;
        if (ServiceLevel < 2) {
            Prompter.showMessage("Can only change device id of KX7300 devices!");
            return false;
        }
        if (Prompter.messageBox("Changing the DID of other devices than KX7300 frames is very dangerous!\nContinue?", "",
                                platform::Buttons::OkCancel, platform::Icon::Exclamation) != platform::Answer::Ok)
            return false;
    }
    if (Prompter.messageBox("Global Resources are not updated with the new DeviceID! Continue?", "Warning",
                            platform::Buttons::YesNo, platform::Icon::None) != platform::Answer::Yes)
        return false;
    const std::uint32_t newID = FProject.GetFreeDeviceID(start);
    Prompter.showMessage(QString::fromStdString("OLD:  " + Hex8(device->GetDeviceID())));
    auto header = device->GetHeader();
    writeBE32(header, model::dh::DeviceID, newID);
    device->SetHeader(header, true);
    Prompter.showMessage(QString::fromStdString("NEW:  " + Hex8(newID)));
    return true;
}

} // namespace kvr::app
