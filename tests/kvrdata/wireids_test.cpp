// Where a device keeps its identity, by its firmware version.
#include "kvrdata/wireids.h"

#include <gtest/gtest.h>

TEST(WireIds, FirmwareFrom500To519KeepsTheIdentityInTheImage)
{
    struct Case {
        std::uint32_t firmware;
        bool inImage;
    } const cases[] = {
        {0x04FFFFFF, false}, {0x05000000, true}, {0x05130A00, true},
        {0x0513FFFF, true},  {0x05140000, false}, {0x05630000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvr::wire::IdentityInImage(c.firmware), c.inImage) << std::hex << c.firmware;
}
