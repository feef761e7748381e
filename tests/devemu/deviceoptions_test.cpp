// The emulator's --device option: a device given no serial number gets one of its own.

#include <gtest/gtest.h>

#include "devemu/deviceoptions.h"

namespace {

using kvr::devemu::DeviceOptions;
using kvr::devemu::parseDevice;

TEST(DeviceOptions, SerialNumberOfItsOwnUnlessGiven)
{
    const struct {
        const char* Text;
        std::uint32_t Serial;
    } cases[] = {
        {"ip=127.0.0.3,did=2", 0x000302},
        {"did=2,ip=127.0.0.3", 0x000302},
        {"ip=127.0.0.2", 0x000201},
        {"ip=127.0.1.2,did=1", 0x010201},
        {"ip=127.0.0.2,did=1,serial=0x1234", 0x1234},
        {"serial=5,ip=127.0.0.4", 5},
        {"ip=10.0.0.0,did=7", 0xFF0007}, // not a COM port number
    };
    for (const auto& c : cases) {
        DeviceOptions d;
        std::string error;
        ASSERT_TRUE(parseDevice(c.Text, d, error)) << c.Text << ": " << error;
        EXPECT_EQ(d.identity.serial, c.Serial) << c.Text;
    }
}

// A name typed in a UTF-8 terminal goes on the wire in the device's code page.
TEST(DeviceOptions, NamesInTheDevicesCodePage)
{
    DeviceOptions d;
    std::string error;
    // The UTF-8 ü, € and ß typed here are held as the single bytes 0xFC, 0x80 and 0xDF.
    ASSERT_TRUE(parseDevice("ip=127.0.0.2,name=Pr\xC3\xBC" "f\xE2\x82\xAC\xC3\x9F" "1", d, error)) << error;
    EXPECT_EQ(d.identity.name, "Pr\xFC" "f\x80\xDF" "1");
    // The limits count what the device holds: 35 characters of a name, 10 of a hardware name.
    std::string euros = "name=";
    // 35 euro signs are 105 bytes typed but 35 characters held, so the name is just within its
    // limit; the hardware name of one euro and nine digits holds 10.
    for (int i = 0; i < 35; ++i)
        euros += "\xE2\x82\xAC"; // three bytes typed, one held
    ASSERT_TRUE(parseDevice("hardware=\xE2\x82\xAC" "123456789," + euros + ",pid=abcd,pty,quiet,older-firmware,flash-burn,corrupt-crc", d, error))
        << error;
    EXPECT_EQ(d.identity.name, std::string(35, '\x80'));
    EXPECT_EQ(d.identity.hardwareName, "\x80" "123456789");
    // pid=abcd is packed as the four letters' byte values in order, 0x61626364.
    EXPECT_EQ(d.identity.projectId, 0x61626364u);
    // pty, quiet, older-firmware, flash-burn and corrupt-crc are switches without a value, each
    // setting its own field.
    EXPECT_TRUE(d.serialLine && d.quiet && d.knobs.olderFirmware && d.knobs.flashBurn && d.knobs.corruptCrc);
}

} // namespace

namespace {

// A number in a key or a knob is read by the one rule of a typed number: anything else is refused
// with the item and why, never taken as 0, as an octal number or cut to fit. So is every other
// value the device cannot hold, a key without its value and a switch given one.
TEST(DeviceOptions, RefusesABadValueInEveryKeyWithWhy)
{
    // A number with a leading space, a sign, an exponent, a decimal point or trailing letters is
    // not a number, while a negative one is reported as out of range. Names are counted in
    // characters held, not bytes typed. A switch is refused even with an empty value, and an
    // unknown key points to --help.
    const struct {
        std::string Item;
        const char* Why; // after "bad device item ITEM: "
    } cases[] = {
        {"port=x", "port \"x\" is not a number"},
        {"port=70000", "port 70000 is out of its range, from 0 to 65535"},
        {"port=-1", "port -1 is out of its range, from 0 to 65535"},
        {"port= 2008", "port \" 2008\" is not a number"},
        {"did=", "did \"\" is not a number"},
        {"did=0x100000000", "did 0x100000000 is out of its range, from 0 to 4294967295"},
        {"stamp=1e3", "stamp \"1e3\" is not a number"},
        {"serial=+5", "serial \"+5\" is not a number"},
        {"firmware=5.14", "firmware \"5.14\" is not a number"},
        {"pages=255", "pages 255 is out of its range, from 0 to 254"},
        {"modules=1001:x:0", "TYPE \"x\" is not a number"},
        {"modules=+1001:2:0", "NUMBER \"+1001\" is not a number"},
        {"modules=1001:2", "\"1001:2\" is not NUMBER:TYPE:INDEX"},
        {"page=1001:255:00", "PAGE 255 is out of its range, from 0 to 254"},
        {"page=x:0:00", "MODULE \"x\" is not a number"},
        {"status=70000:file", "MODULE 70000 is out of its range, from 0 to 65535"},
        {"cards=1002: 9:100:4321:1", "SLOT \" 9\" is not a number"},
        {"cards=1002:9:100:-1:1", "SERIAL -1 is out of its range, from 0 to 4294967295"},
        {"silent=1001/x", "NUMBER \"x\" is not a number"},
        {"silent=", "NUMBER \"\" is not a number"},
        {"silent=1/", "NUMBER \"\" is not a number"},
        {"burn-fail=", "NUMBER \"\" is not a number"},
        {"burn-silent=/1", "NUMBER \"\" is not a number"},
        {"cards=", "\"\" is not MODULE:SLOT:CODE:SERIAL:REV[:FA]"},
        {"cards=1002:9:100:1:1//1002:8:100:2:1", "\"\" is not MODULE:SLOT:CODE:SERIAL:REV[:FA]"},
        {"modules=", "\"\" is not NUMBER:TYPE:INDEX"},
        {"burn-fail=70000", "NUMBER 70000 is out of its range, from 0 to 65535"},
        {"burn-silent=-1", "NUMBER -1 is out of its range, from 0 to 65535"},
        {"burn-stranger=0", "burn-stranger 0 is out of its range, from 1 to 65535"},
        {"delay=4294967295", "delay 4294967295 is out of its range, from 0 to 2147483647"},
        {"delay=ten", "delay \"ten\" is not a number"},
        {"late=3:3000000000", "MS 3000000000 is out of its range, from 0 to 2147483647"},
        {"late=x:10", "N \"x\" is not a number"},
        {"late=10", "\"10\" is not N:MS"},
        {"drop=-5", "drop -5 is out of its range, from 0 to 4294967295"},
        {"dup=2x", "dup \"2x\" is not a number"},
        {"cut-after=", "cut-after \"\" is not a number"},
        {"bad-id=1.5", "bad-id \"1.5\" is not a number"},
        {"bad-len=0x", "bad-len \"0x\" is not a number"},
        {"flip=4294967296", "flip 4294967296 is out of its range, from 0 to 4294967295"},
        {"pid=", "pid \"\" is not one to four letters"},
        {"pid", "pid needs a value: pid=..."},
        {"pid=-5", "pid \"-5\" is not one to four letters"},
        {"pid=0x", "pid \"0x\" is not one to four letters"},
        {"pid=10x", "pid \"10x\" is not one to four letters"},
        {"pid= ", "pid \" \" is not one to four letters"},
        {"pid=ABCDE", "pid \"ABCDE\" is not one to four letters"},
        {"name=", "name holds 0 characters, not 1 to 35"},
        {"name", "name needs a value: name=..."},
        {"name=" + std::string(36, 'n'), "name holds 36 characters, not 1 to 35"},
        {"name=" + std::string(5000, 'n'), "name holds 5000 characters, not 1 to 35"},
        {"hardware=", "hardware holds 0 characters, not 1 to 10"},
        {"hardware", "hardware needs a value: hardware=..."},
        {"hardware=DSP-EMU-123", "hardware holds 11 characters, not 1 to 10"},
        {"hardware=" + std::string(5000, 'h'), "hardware holds 5000 characters, not 1 to 10"},
        {"ip=", "ip \"\" is not an address"},
        {"ip", "ip needs a value: ip=..."},
        {"port", "port needs a value: port=..."},
        {"broadcasts=", "broadcasts \"\" is not older, newer or both"},
        {"broadcasts=all", "broadcasts \"all\" is not older, newer or both"},
        {"late", "late needs a value: late=..."},
        {"pty=x", "pty takes no value"},
        {"pty=", "pty takes no value"},
        {"quiet=x", "quiet takes no value"},
        {"quiet=", "quiet takes no value"},
        {"older-firmware=x", "older-firmware takes no value"},
        {"older-firmware=", "older-firmware takes no value"},
        {"flash-burn=x", "flash-burn takes no value"},
        {"flash-burn=", "flash-burn takes no value"},
        {"corrupt-crc=x", "corrupt-crc takes no value"},
        {"corrupt-crc=", "corrupt-crc takes no value"},
        {"colour=red", "no key colour; devemu --help lists the keys"},
        {"page=1001:0:", "HEX \"\" is not 1 to 8 pairs of hex digits"},
        {"page=1001:0:0g", "HEX \"0g\" is not 1 to 8 pairs of hex digits"},
        {"page=1001:0:001122334455667788", "HEX \"001122334455667788\" is not 1 to 8 pairs of hex digits"},
    };
    for (const auto& c : cases) {
        DeviceOptions d;
        std::string error;
        // A valid address goes first, so the only fault in each line is the item under test, and
        // the message names that item as typed.
        EXPECT_FALSE(parseDevice(std::string("ip=127.0.0.2,") + c.Item, d, error)) << c.Item;
        EXPECT_EQ(error, std::string("bad device item ") + c.Item + ": " + c.Why);
    }
}

// Decimal is decimal: a leading zero makes no octal number.
TEST(DeviceOptions, ReadsNumbersDecimalOrHexadecimal)
{
    DeviceOptions d;
    std::string error;
    // 010 is read as 10, not as octal 8, both for did and for a module number; 0x7D8 and $10 are
    // hex, 2008 and 16; 2147483647 is the top of delay's range and is taken.
    ASSERT_TRUE(parseDevice("did=010,port=0x7D8,stamp=$10,modules=010:2:0,delay=2147483647", d, error)) << error;
    EXPECT_EQ(d.identity.deviceId, 10u);
    EXPECT_EQ(d.port, 2008);
    EXPECT_EQ(d.identity.configStamp, 16u);
    ASSERT_EQ(d.modules.size(), 1u);
    EXPECT_EQ(d.modules[0].number, 10);
    EXPECT_EQ(d.knobs.delayMs, 2147483647);
}

} // namespace
