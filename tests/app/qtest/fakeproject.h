/*
 * Stands in for a project behind the ProjectAccess interface, keeping every device in the public
 * Devices vector so tests can set names, resources, violations and dummy flags directly. Each
 * per-device query indexes that vector with at(), so an index out of range throws
 * std::out_of_range. Loading only records the file name when Loaded is set, and saving only counts
 * when Saves is set.
 */
#pragma once
// A project for widget tests: devices with given names, counters and violations, and a record
// of the files it was asked to load.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/projectaccess.h"

// Shared across the whole test program: identities start at 1 and rise by one per call, so every
// FakeDevice built gets a different one.
inline std::uint64_t NewFakeDeviceIdentity()
{
    static std::uint64_t last = 0;
    return ++last;
}

struct FakeDevice {
    std::string Name;
    kvr::app::DeviceResources Resources = {};
    std::vector<kvr::app::ConfigViolation> Violations = {};
    bool Dummy = false;
    std::uint64_t Identity = NewFakeDeviceIdentity();
};

class FakeProject : public kvr::app::ProjectAccess {
public:
    std::vector<FakeDevice> Devices;
    std::vector<std::string>* Loaded = nullptr;
    bool Changed = false;
    std::array<std::uint8_t, 100> Header{};

    bool IsChanged() override { return Changed; }
    bool LoadFromDisk(const std::string& FileName) override
    {
        if (Loaded)
            Loaded->push_back(FileName);
        return true;
    }
    std::array<std::uint8_t, 100> GetHeader() const override { return Header; }
    int DeviceCount() const override { return static_cast<int>(Devices.size()); }
    std::uint64_t DeviceIdentity(int Device) const override { return Devices.at(static_cast<std::size_t>(Device)).Identity; }
    bool IsDummy(int Device) const override { return Devices.at(static_cast<std::size_t>(Device)).Dummy; }
    std::string DeviceName(int Device) const override { return Devices.at(static_cast<std::size_t>(Device)).Name; }
    kvr::app::DeviceResources FitDevice(int Device) override { return Devices.at(static_cast<std::size_t>(Device)).Resources; }
    std::string WriteFittingReport(int) override { return {}; }
    std::vector<kvr::app::ConfigViolation> Violations(int Device, int) const override
    {
        return Devices.at(static_cast<std::size_t>(Device)).Violations;
    }
    // For example, Index 3 yields "FixProc3Long".
    std::string FixedProcessingLabel(int, int Index) const override { return "FixProc" + std::to_string(Index) + "Long"; }
    void SetFitOptions(std::uint8_t) override {}
    int AddDevice() override
    {
        // The aggregate leaves Identity out, so its default initializer draws a fresh identity for
        // the added device.
        Devices.push_back({"New", {}, {}, false});
        return DeviceCount() - 1;
    }
    // Later devices shift down one index, while their identities stay as they were.
    void DeleteDevice(int Device) override { Devices.erase(Devices.begin() + Device); }
    // Counts the saves, each of which succeeds, when set; else nothing is stored.
    int* Saves = nullptr;
    int SaveToDisk(const std::string& FileName, const std::function<int(const std::string&)>& Place) override
    {
        if (!Saves)
            return ProjectAccess::SaveToDisk(FileName, Place);
        ++*Saves;
        // Cleared so IsChanged reports false after a counted save.
        Changed = false;
        return 1;
    }
};
