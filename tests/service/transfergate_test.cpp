// Which device a transfer runs to, told from the addresses the windows hold: the maintenance
// window's entries (serial number and IP from the broadcast) against the address the transfer's
// connection dialog gave (a broadcast row, a typed IP address or a serial port).

#include <gtest/gtest.h>

#include "platform/currentprompter.h"
#include "service/transfergate.h"

namespace {

using kvr::service::ClaimedByServiceWindow;
using kvr::service::ClaimUnlessTransfer;
using kvr::service::DeviceClaim;
using kvr::service::MayBeSameDevice;
using kvr::service::TransferRunsTo;
using Kvrdata_ns::TDeviceAddr;

// Builds a device address for the cases. The serial number goes into the MAC field. The connection
// kind defaults to broadcast, so a maintenance-window entry needs only its IP and serial.
TDeviceAddr Addr(unsigned IP, unsigned Serial, Kvrdata_ns::TKVRConnectionKind CK = Kvrdata_ns::dckBroadcast)
{
    TDeviceAddr a;
    a.IP = IP;
    a.MAC = Serial;
    a.CK = CK;
    return a;
}

// Each case is checked in both argument orders, so MayBeSameDevice must give the same answer
// either way. Serials decide when both sides have one, and only their low 24 bits count:
// 0xAB001234 matches 0x1234. A typed IP without a serial matches on the IP. Where one side tells
// nothing to compare, the devices are taken as possibly the same.
TEST(TransferGate, SameDeviceByWhatBothAddressesTell)
{
    // Two distinct IP values, so a match on the IP alone can be told from a match on the serial.
    constexpr unsigned ip2 = 0x7F000002, ip3 = 0x7F000003;
    struct Case {
        const char* name;
        TDeviceAddr a, b;
        bool same;
    };
    const Case cases[] = {
        {"same serial", Addr(ip2, 0x1234), Addr(ip3, 0x1234), true},
        {"other serial, same address", Addr(ip2, 0x1234), Addr(ip2, 0x5678), false},
        {"serial bits above 24 ignored", Addr(ip2, 0xAB001234), Addr(ip3, 0x1234), true},
        {"typed IP of the device", Addr(ip2, 0, Kvrdata_ns::dckFixedIP), Addr(ip2, 0x1234), true},
        {"typed IP of another", Addr(ip3, 0, Kvrdata_ns::dckFixedIP), Addr(ip2, 0x1234), false},
        {"same serial port", Addr(0, 3, Kvrdata_ns::dckCOMPort), Addr(0, 3), true},
        {"other serial port", Addr(0, 3, Kvrdata_ns::dckCOMPort), Addr(0, 4), false},
        {"serial port against a network device", Addr(0, 3, Kvrdata_ns::dckCOMPort), Addr(ip2, 0x1234), true},
        {"a serial number alone", Addr(0, 0x1234), Addr(ip2, 0, Kvrdata_ns::dckFixedIP), true},
        {"nothing to tell", Addr(0, 0), Addr(0, 0), true},
    };
    // SCOPED_TRACE puts the case name into any failure reported inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayBeSameDevice(c.a, c.b), c.same);
        EXPECT_EQ(MayBeSameDevice(c.b, c.a), c.same);
    }
}

// fn reports where the running transfer goes, or an empty optional when none runs. A null device
// asks about every device. An empty fn is a program that transfers nothing, so nothing can be
// busy.
TEST(TransferGate, RunsToWhileTheMainWindowSaysSo)
{
    const TDeviceAddr device = Addr(0x7F000002, 0x1234);
    std::optional<TDeviceAddr> running;
    // The lambda captures running by reference, so each reassignment below changes what the next
    // TransferRunsTo call sees.
    const kvr::service::TransferDeviceFn fn = [&] { return running; };
    EXPECT_FALSE(TransferRunsTo(fn, &device));
    EXPECT_FALSE(TransferRunsTo(fn, nullptr));
    EXPECT_FALSE(TransferRunsTo({}, nullptr)) << "a program that transfers nothing";
    running = Addr(0x7F000003, 0x5678);
    EXPECT_FALSE(TransferRunsTo(fn, &device));
    EXPECT_TRUE(TransferRunsTo(fn, nullptr)) << "every device: the one transferred too";
    running = Addr(0x7F000002, 0, Kvrdata_ns::dckFixedIP);
    // The transfer's typed IP carries no serial, yet it equals the device's IP, so it counts as
    // the same device.
    EXPECT_TRUE(TransferRunsTo(fn, &device));
}

// A service window's claims as the main window's transfers ask for them: while one lives the
// device it holds (or every device) is claimed, and a claim of nothing holds none.
TEST(TransferGate, ClaimsHoldTheirDeviceWhileTheyLive)
{
    const TDeviceAddr device = Addr(0x7F000002, 0x1234);
    const TDeviceAddr other = Addr(0x7F000003, 0x5678);
    const TDeviceAddr typed = Addr(0x7F000002, 0, Kvrdata_ns::dckFixedIP); // the dialog's address of it
    struct Case {
        const char* name;
        DeviceClaim::Scope scope;
        bool device, other;
    };
    const Case cases[] = {
        {"nothing", DeviceClaim::Scope::Nothing, false, false},
        {"one device", DeviceClaim::Scope::OneDevice, true, false},
        {"every device", DeviceClaim::Scope::EveryDevice, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The claim is registered for as long as this object lives. The typed address has no
            // serial but shares the device's IP, so it finds a one-device claim.
            const DeviceClaim claim(c.scope, device);
            EXPECT_EQ(ClaimedByServiceWindow(typed), c.device);
            EXPECT_EQ(ClaimedByServiceWindow(other), c.other);
            {
                // Claims nest: the inner one adds to the outer one, and its end removes only
                // itself.
                const DeviceClaim inner(DeviceClaim::Scope::OneDevice, other);
                EXPECT_TRUE(ClaimedByServiceWindow(other));
            }
            EXPECT_EQ(ClaimedByServiceWindow(other), c.other) << "the inner claim went, this one stays";
        }
        // Once the outer scope has ended nothing is claimed, so no case leaks a claim into the
        // next.
        EXPECT_FALSE(ClaimedByServiceWindow(typed));
        EXPECT_FALSE(ClaimedByServiceWindow(other));
    }
}

// The gate gives a claim only where no transfer runs to the device, and says why it gives none.
TEST(TransferGate, ClaimUnlessATransferRunsToTheDevice)
{
    // A scripted prompter records refusals instead of showing them. It is removed again at the end
    // so later tests get no prompter left over.
    kvr::platform::setPrompter(std::make_unique<kvr::platform::ScriptedPrompter>());
    // The static_cast holds because the prompter installed just above is a ScriptedPrompter.
    auto& prompts = static_cast<kvr::platform::ScriptedPrompter&>(kvr::platform::prompter());
    const TDeviceAddr device = Addr(0x7F000002, 0x1234);
    const TDeviceAddr other = Addr(0x7F000003, 0x5678);
    std::optional<TDeviceAddr> running;
    const kvr::service::TransferDeviceFn fn = [&] { return running; };
    {
        const auto claim = ClaimUnlessTransfer(fn, &device);
        ASSERT_TRUE(claim);
        EXPECT_TRUE(ClaimedByServiceWindow(device));
        EXPECT_FALSE(ClaimedByServiceWindow(other));
        // A claim of every device can be taken while the one-device claim still lives.
        const auto every = ClaimUnlessTransfer(fn, nullptr);
        ASSERT_TRUE(every);
        EXPECT_TRUE(ClaimedByServiceWindow(other));
    }
    EXPECT_FALSE(ClaimedByServiceWindow(device));
    // Granted claims prompt nothing.
    EXPECT_TRUE(prompts.records().empty());
    running = other;
    // The returned claim is a temporary and ends with this statement.
    EXPECT_TRUE(ClaimUnlessTransfer(fn, &device)) << "a transfer to another device";
    // A claim of every device is refused while any transfer runs, because one device is always
    // included.
    EXPECT_FALSE(ClaimUnlessTransfer(fn, nullptr));
    running = Addr(0x7F000002, 0, Kvrdata_ns::dckFixedIP);
    EXPECT_FALSE(ClaimUnlessTransfer(fn, &device));
    // A refused claim leaves nothing claimed.
    EXPECT_FALSE(ClaimedByServiceWindow(device));
    // There are exactly two refusals, from the two false calls above, and each one prompted once
    // with the same text.
    ASSERT_EQ(prompts.records().size(), 2u);
    for (const auto& r : prompts.records())
        EXPECT_EQ(r.text, QString("Not possible while processing!"));
    kvr::platform::setPrompter(nullptr);
}

} // namespace
