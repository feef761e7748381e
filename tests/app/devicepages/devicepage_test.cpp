/*
 * Unit tests for DevicePage, the page logic behind a device's settings, run against device 0 of a
 * fixture project. Each test calls the page's setters and then checks the header bytes or network
 * settings they wrote, and reads the DevicePageValues that Fill returns to see what the page would
 * show. Fill leaves the page filling until EndFill is called, and setters called in between write
 * nothing, so the tests pair every Fill with EndFill before the next setter. The free helpers
 * ParseAddress, FormatAddress and AddressKey are tested on dotted address text, and CreateDeviceID
 * and ShowDeviceID are driven through a scripted prompter whose recorded texts are compared.
 */
#include "app/devicepages/devicepage.h"

#include "../projectpages/pagefixture.h"
#include "kvrdata/byteorder.h"
#include "model/potaccess.h"
#include "model/potnames.h"
#include "platform/prompter.h"

using namespace kvr::app;
using kvr::platform::Answer;

namespace {

// Builds on PageFixture's project and Device(0). The helpers read and write the device directly,
// bypassing the page, so tests can set a starting state and check what the page stored.
class DevicePageTest : public test::PageFixture {
protected:
    // Reads a fresh copy of the header on every call, so it always sees the page's latest write.
    std::uint8_t HeaderByte(std::size_t Offset) { return Device(0).GetHeader()[Offset]; }
    // Reads the whole header, changes one byte and writes it all back, so every other byte keeps
    // its value.
    void SetHeaderByte(std::size_t Offset, std::uint8_t Value)
    {
        auto header = Device(0).GetHeader();
        header[Offset] = Value;
        Device(0).SetHeader(header, false);
    }
    // Decodes the device's current network settings on every call, so a check sees what the last
    // setter stored.
    kvr::model::TNetworkSettings Network()
    {
        kvr::model::TNetworkSettings settings;
        kvr::model::GetNetworkSettings(Device(0), settings);
        return settings;
    }
    // Members are initialised after the base fixture, so project already holds its devices when
    // the page is built on device 0.
    DevicePage page{project, 0};
};

} // namespace

// The PowerSupplies byte holds the 5 V count in its high nibble and the 24 V count in its low
// nibble, and the two together stay at most 4. For example, 0x31 with 5 V raised to 4 gives 0x40:
// 24 V drops from 1 to 0. Stored 0x22 with 24 V asked to be 4 stays 0x22, because 24 V may not
// exceed 4 - 2 = 2.
TEST_F(DevicePageTest, PowerSuppliesKeepAtMostFourInTheFrame)
{
    // stored is the byte before the edit, fiveVolt picks the setter, count is the requested value,
    // expected is the byte afterwards and max24 is the 24 V limit that Fill then shows.
    struct Case {
        std::uint8_t stored;
        bool fiveVolt;
        int count;
        std::uint8_t expected;
        int max24;
    } cases[] = {
        {0x31, true, 4, 0x40, 0},  // raising 5 V lowers 24 V
        {0x13, true, 2, 0x22, 2},
        {0x13, false, 1, 0x11, 3},
        {0x22, false, 4, 0x22, 2}, // 24 V cannot exceed 4 minus 5 V
    };
    for (const Case& c : cases) {
        // The page lives across cases, so each case writes its own starting byte first.
        SetHeaderByte(kvr::model::dh::PowerSupplies, c.stored);
        if (c.fiveVolt)
            page.Set5VSupplies(c.count);
        else
            page.Set24VSupplies(c.count);
        EXPECT_EQ(HeaderByte(kvr::model::dh::PowerSupplies), c.expected) << int(c.stored) << " " << c.count;
        // EndFill must follow Fill here, or the next case's setter would be ignored while the page
        // is still filling.
        const DevicePageValues values = page.Fill();
        page.EndFill();
        // The limit is 4 minus the 5 V count. For 0x13 with 24 V set to 1, the byte becomes 0x11
        // and the limit is 4 - 1 = 3.
        EXPECT_EQ(values.Supply24VMax, c.max24);
    }
}

// Units081 holds the number of external 24 V supplies. SetExternalSupply is an on/off choice: 1
// keeps a count that is already nonzero, 0 clears it, and 1 after 0 restores a count of 1.
TEST_F(DevicePageTest, ExternalSupplyNoneAndBack)
{
    page.SetExternal24VSupplies(3);
    EXPECT_EQ(HeaderByte(kvr::model::dh::Units081), 3);
    page.SetExternalSupply(1); // already on: kept
    EXPECT_EQ(HeaderByte(kvr::model::dh::Units081), 3);
    page.SetExternalSupply(0);
    EXPECT_EQ(HeaderByte(kvr::model::dh::Units081), 0);
    page.SetExternalSupply(1);
    EXPECT_EQ(HeaderByte(kvr::model::dh::Units081), 1);
}

// Each case checks one header bit through the setter and through Fill. SetupRoutingSelectors is
// stored inverted: checking it clears its bit. Fill still reports every box as it was checked.
TEST_F(DevicePageTest, EachCheckBoxOwnsOneBitAndRoutingSelectorsAreInverted)
{
    struct Case {
        HeaderBit bit;
        std::size_t offset;
        std::uint8_t mask;
        bool inverted;
    } cases[] = {
        {HeaderBit::TalkbackMatrix, 104, 0x80, false},       {HeaderBit::CrossFade, 105, 0x80, false},
        {HeaderBit::SetupFader, 105, 0x40, false},           {HeaderBit::SetupRoutingSelectors, 105, 0x20, true},
        {HeaderBit::SingleChannelMode, 107, 0x80, false},
    };
    for (const Case& c : cases) {
        // All three bytes are reset to 0x15 before each case. None of the tested masks (0x80,
        // 0x40, 0x20) is set in 0x15, so a set bit reads as 0x15 | mask and one case's bit cannot
        // leak into the next.
        SetHeaderByte(104, 0x15);
        SetHeaderByte(105, 0x15);
        SetHeaderByte(107, 0x15);
        for (bool checked : {true, false}) {
            page.SetHeaderBit(c.bit, checked);
            // The bit is set when checked differs from inverted. For the routing selectors,
            // checked=true gives set=false, so the byte stays 0x15.
            const bool set = checked != c.inverted;
            EXPECT_EQ(HeaderByte(c.offset), set ? (0x15 | c.mask) : 0x15) << c.offset << " " << checked;
            const DevicePageValues values = page.Fill();
            page.EndFill();
            // The test indexes this array with the HeaderBit's integer value, so the order here
            // must follow the enum's order.
            const bool shown[] = {values.TalkbackMatrix, values.CrossFade, values.SetupFader,
                                  values.SetupRoutingSelectors, values.SingleChannelMode};
            EXPECT_EQ(shown[static_cast<int>(c.bit)], checked);
        }
    }
}

// Between Fill and EndFill every setter is a no-op: the supply byte, the checked bit, the network
// IP and the chip card ID all keep their prior values.
TEST_F(DevicePageTest, NothingIsWrittenWhileTheFillRuns)
{
    // Captured before the fill, to show that the rejected SetChipCardID changed nothing.
    const std::string chipCard = page.ChipCardID();
    page.Fill();
    page.Set5VSupplies(2);
    page.SetHeaderBit(HeaderBit::CrossFade, true);
    page.SetAddress(NetAddress::IP, "10.0.0.1");
    page.SetChipCardID("XYZ");
    EXPECT_EQ(HeaderByte(kvr::model::dh::SetupOptions) & 0x80, 0);
    EXPECT_EQ(Network().IP, 0u);
    EXPECT_EQ(page.ChipCardID(), chipCard);
    // Once the fill ends, the same setter call takes effect.
    page.EndFill();
    page.SetChipCardID("XYZ");
    EXPECT_EQ(page.ChipCardID(), "XYZ");
}

TEST_F(DevicePageTest, AddressesParseOnlyWhenComplete)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"192.168.1.20", 0xC0A80114},   {"192.168.  1. 20", 0xC0A80114}, {"192.168.__1.__2", 0xC0A80102},
        {"0.0.0.0", 0u},                {"192.168..", std::nullopt},      {"192.168.1.", std::nullopt},
        {"256.1.1.1", std::nullopt},    {"1.2.3", std::nullopt},          {"1.2.3.4.5", std::nullopt},
        {"a.b.c.d", std::nullopt},      {"1234.1.1.1", std::nullopt},     {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAddress(c.text), c.address) << c.text;
    EXPECT_EQ(FormatAddress(0xC0A80114), "192.168.1.20");
}

// Typing over a shown address: keys are applied one after the other from the cursor, as the
// edit receives them, and the edit handles what AddressKey leaves to it by overwriting.
TEST_F(DevicePageTest, AnAddressTypedOverAShownOneReadsAsTyped)
{
    // Replays keystrokes on the 15-character shown text. Fields sit at 0-2, 4-6, 8-10 and 12-14,
    // with points at 3, 7 and 11. In the fallback overwrite, a digit written at 2, 6 or 10 moves
    // the cursor by 2, past the point. A point key that AddressKey declines is dropped.
    const auto type = [](std::string shown, int cursor, const std::string& keys) {
        for (const char key : keys) {
            if (const auto typed = AddressKey(shown, cursor, key)) {
                shown = typed->Shown;
                cursor = typed->Cursor;
            } else if (key != '.' && cursor < 15) {
                // The edit's own overwrite, stepping over a point that follows.
                shown[static_cast<std::size_t>(cursor)] = key;
                // Example: cursor 6 gives 6 % 4 == 2 and 6 < 11, so the cursor moves to 8. Cursor
                // 10 also jumps, to 12. At 14, 14 >= 11, so the cursor steps by 1 to 15.
                cursor += cursor % 4 == 2 && cursor < 11 ? 2 : 1;
            }
        }
        // The result is whatever the final text parses to. Typing "1.2" over blanks leaves two
        // fields empty, so it gives nullopt.
        return ParseAddress(shown);
    };
    struct Case {
        const char* shown;
        int cursor;
        const char* keys;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {"255.255.255.0__", 0, "255.0.0.0", 0xFF000000},
        {"255.255.255.255", 0, "10.0.0.5", 0x0A000005},
        {"192.168.100.200", 0, "192.168.1.2", 0xC0A80102},
        {"10_.0__.0__.5__", 0, "172.16.254.254", 0xAC10FEFE},
        {"192.168.100.200", 8, "7", 0xC0A807C8},      // a number typed anew
        {"192.168.100.200", 9, "5", 0xC0A896C8},      // one digit changed inside a number
        {"192.168.100.200", 3, "7", 0xC00764C8},      // typed just before a point
        {"___.___.___.___", 0, "1.2", std::nullopt},  // not yet complete
    };
    for (const Case& c : cases)
        EXPECT_EQ(type(c.shown, c.cursor, c.keys), c.address) << c.shown << " @" << c.cursor << " " << c.keys;
}

// Each NetAddress value writes only its own field. Partly typed text leaves the field as it was,
// so Gateway stays 0. Flag bit 0x80000000 is the DHCP flag: SetDHCP sets it and keeps the IP, and
// a later IP edit clears it again.
TEST_F(DevicePageTest, NetworkEditsWriteTheirOwnField)
{
    page.SetAddress(NetAddress::IP, "10.1.2.3");
    page.SetAddress(NetAddress::Mask, "255.255.0.0");
    page.SetAddress(NetAddress::Gateway, "10.1.");  // partly typed: unchanged
    page.SetAddress(NetAddress::MailServer, "10.9.9.9");
    page.SetSender("studio@example.org");
    auto settings = Network();
    EXPECT_EQ(settings.IP, 0x0A010203u);
    EXPECT_EQ(settings.Mask, 0xFFFF0000u);
    EXPECT_EQ(settings.Gateway, 0u);
    EXPECT_EQ(settings.MailServer, 0x0A090909u);
    EXPECT_STREQ(settings.Sender.data(), "studio@example.org");
    // The address edits left the DHCP flag clear.
    EXPECT_EQ(settings.Flags & 0x80000000u, 0u);

    // DHCP keeps the address; a new address clears it again.
    page.SetDHCP(true);
    settings = Network();
    EXPECT_EQ(settings.IP, 0x0A010203u);
    EXPECT_NE(settings.Flags & 0x80000000u, 0u);
    DevicePageValues values = page.Fill();
    page.EndFill();
    EXPECT_TRUE(values.DHCP);
    // Addresses[0] is the IP, formatted without padding.
    EXPECT_EQ(values.Addresses[0], "10.1.2.3");
    page.SetAddress(NetAddress::IP, "10.1.2.4");
    EXPECT_EQ(Network().Flags & 0x80000000u, 0u);
}

// Writes the header directly and checks how Fill renders it. The device ID is written big-endian
// and shown as eight uppercase hex digits with leading zeros ("00AB12CD"). 0x21 splits into 5 V =
// 2 and 24 V = 1. The change time is shown without a trailing newline.
TEST_F(DevicePageTest, FillShowsTheHeader)
{
    auto header = Device(0).GetHeader();
    kvr::writeBE32(header, kvr::model::dh::DeviceID, 0x00ab12cd);
    header[kvr::model::dh::PowerSupplies] = 0x21;
    header[kvr::model::dh::Units081] = 2;
    Device(0).SetHeader(header, true);
    const DevicePageValues values = page.Fill();
    // Filling stays true from Fill until EndFill.
    EXPECT_TRUE(page.Filling());
    page.EndFill();
    EXPECT_EQ(values.Name, "North");
    EXPECT_EQ(values.DeviceID, "00AB12CD");
    EXPECT_EQ(values.Supply5V, 2);
    EXPECT_EQ(values.Supply24V, 1);
    EXPECT_EQ(values.External, 2);
    EXPECT_EQ(values.PrepMode, "None");
    EXPECT_FALSE(values.LastChanged.empty());
    EXPECT_NE(values.LastChanged.back(), '\n');
}

// MakeDummy writes DummyDeviceModel into the model byte and marks the device changed, but leaves
// its change time alone.
TEST_F(DevicePageTest, MkDummyDevMakesAFixedModelDevice)
{
    // The changed flag is cleared first, so the later IsChanged check proves MakeDummy set it.
    Device(0).SetChangedFlag(false);
    const auto stamp = Device(0).GetChangeTime();
    page.MakeDummy();
    EXPECT_EQ(HeaderByte(kvr::model::dh::DummyDevModel), DummyDeviceModel);
    EXPECT_TRUE(Device(0).IsDummy());
    EXPECT_TRUE(Device(0).IsChanged());
    EXPECT_EQ(Device(0).GetChangeTime(), stamp);
}

// For a device with a zero model byte, level 0 asks one question; Yes renumbers and then shows the
// OLD and NEW IDs. With the model byte set, level 1 refuses outright. Level 2 first warns, and Ok
// there leads on to the same question as level 0. Cancel or No leaves the ID unchanged.
TEST_F(DevicePageTest, CreateDeviceIDAsksThenRenumbers)
{
    struct Case {
        bool fixedModel;
        int level;
        std::vector<Answer> answers;
        bool renumbered;
        std::vector<QString> texts;
    } cases[] = {
        {false, 0, {Answer::Yes}, true, {"Global Resources are not updated with the new DeviceID! Continue?", "OLD:", "NEW:"}},
        {false, 0, {Answer::No}, false, {"Global Resources are not updated with the new DeviceID! Continue?"}},
        {true, 1, {}, false, {"Can only change device id of KX7300 devices!"}},
        {true, 2, {Answer::Cancel}, false, {"Changing the DID of other devices than KX7300 frames is very dangerous!\nContinue?"}},
        {true, 2, {Answer::Ok, Answer::Yes}, true,
         {"Changing the DID of other devices than KX7300 frames is very dangerous!\nContinue?",
          "Global Resources are not updated with the new DeviceID! Continue?", "OLD:", "NEW:"}},
    };
    for (const Case& c : cases) {
        // A fresh project for each case, so one case's renumbering cannot change the next case's
        // free ID or the fixture's page.
        kvr::model::TProject fresh;
        test::MakeStudio(fresh, {"North", "South"});
        if (c.fixedModel) {
            auto header = fresh.Device(0)->GetHeader();
            header[kvr::model::dh::DummyDevModel] = 1;
            fresh.Device(0)->SetHeader(header, false);
        }
        const std::uint32_t oldID = fresh.Device(0)->GetDeviceID();
        // The free ID is taken before the call, from the same project state the page sees. The
        // argument is 64 when the model byte is set and 1 otherwise.
        const std::uint32_t expected = fresh.GetFreeDeviceID(c.fixedModel ? 64 : 1);
        kvr::platform::ScriptedPrompter prompter;
        for (Answer a : c.answers)
            prompter.answer(a);
        DevicePage fixedPage(fresh, 0);
        EXPECT_EQ(fixedPage.CreateDeviceID(prompter, c.level), c.renumbered);
        EXPECT_EQ(fresh.Device(0)->GetDeviceID(), c.renumbered ? expected : oldID);
        // ASSERT stops the case before the loop below could index past the recorded prompts.
        ASSERT_EQ(prompter.records().size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_TRUE(prompter.records()[i].text.startsWith(c.texts[i])) << prompter.records()[i].text.toStdString();
        if (c.renumbered) {
            char text[32];
            // Each ID follows two spaces as eight zero-padded uppercase hex digits. OLD is the
            // second-to-last prompt and NEW the last.
            std::snprintf(text, sizeof text, "OLD:  %08X", oldID);
            EXPECT_EQ(prompter.records()[c.texts.size() - 2].text, QString(text));
            std::snprintf(text, sizeof text, "NEW:  %08X", expected);
            EXPECT_EQ(prompter.records().back().text, QString(text));
        }
        EXPECT_EQ(prompter.unexpected, 0);
    }
    kvr::platform::ScriptedPrompter prompter;
    // ShowDeviceID shows exactly one message: "DevID:" followed by the ID in the same eight-digit
    // form.
    page.ShowDeviceID(prompter);
    char text[32];
    std::snprintf(text, sizeof text, "DevID:  %08X", Device(0).GetDeviceID());
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].text, QString(text));
}
