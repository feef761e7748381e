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
    ASSERT_TRUE(parseDevice("ip=127.0.0.2,name=Pr\xC3\xBC" "f\xE2\x82\xAC\xC3\x9F" "1", d, error)) << error;
    EXPECT_EQ(d.identity.name, "Pr\xFC" "f\x80\xDF" "1");
}

} // namespace
