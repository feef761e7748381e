// The shell's view of the open project, on the data model.
#include "app/projectaccess.h"

#include <algorithm>

#include "model/device.h"
#include "model/dspfitdevice.h"
#include "model/globalresources.h"
#include "model/outputfunctions.h"
#include "model/project.h"

namespace kvr::app {

namespace {

// Serves ProjectAccess from a TProject held by value, so the project lives and dies with this
// object. Each device call goes through At, which dereferences Project.Device without a check, so
// Device must name an existing device.
class ModelProject : public ProjectAccess {
public:
    // The pointer stays valid only while this ModelProject exists.
    model::TProject* Model() override { return &Project; }

    bool IsChanged() override { return Project.IsChanged(); }
    // Only a load result of exactly 1 counts as success; every other value gives false.
    bool LoadFromDisk(const std::string& FileName) override { return Project.LoadFromDisk(FileName, false) == 1; }
    std::array<std::uint8_t, 100> GetHeader() const override { return Project.GetHeader(); }
    int DeviceCount() const override { return Project.DeviceCount(); }
    std::uint64_t DeviceIdentity(int Device) const override { return At(Device).Identity(); }
    bool IsDummy(int Device) const override { return At(Device).IsDummy(); }
    std::string DeviceName(int Device) const override { return At(Device).GetName(); }

    // The counters are read from the device's fields after RunDSPFitting, so they show that
    // fitting run, returned as used and limit pairs for buses, output functions, SOFs and DSP
    // cycles.
    DeviceResources FitDevice(int Device) override
    {
        model::TDevice& d = At(Device);
        model::RunDSPFitting(d, 2); // without writing the DSP assignment
        return DeviceResources{d.FBusCount,   d.FBusLimit, d.FOutFktCount,   d.FOutFktLimit,
                               d.FSOFCount,   d.FSOFLimit, d.FDSPCyclesUsed, d.FDSPCycles};
    }

    std::string WriteFittingReport(int Device) override { return model::WriteFittingReport(At(Device)); }

    std::vector<ConfigViolation> Violations(int Device, int Max) const override
    {
        std::vector<ConfigViolation> list;
        for (const model::TConfigViolation& v : model::GetConfigViolations(At(Device), Max)) {
            // The list is capped at Max even when the model returns more; with Max 0 or negative
            // this check is true on the first pass, so the result is empty.
            if (static_cast<int>(list.size()) >= Max)
                break;
            list.push_back(ConfigViolation{v.Kind, v.SubKind, v.Index});
        }
        return list;
    }

    std::string FixedProcessingLabel(int Device, int Index) const override
    {
        model::TFixedProcessing processing;
        // A false from GetFixedProcessing gives an empty label; otherwise the label ends at its
        // first zero byte, or at the array's end when it has none.
        if (!model::GetFixedProcessing(At(Device), Index, processing))
            return {};
        return std::string(processing.Label.begin(), std::find(processing.Label.begin(), processing.Label.end(), '\0'));
    }

    void SetFitOptions(std::uint8_t Options) override { Project.SetFitOptions(Options); }

    std::array<std::uint8_t, 200> DeviceHeader(int Device) const override { return At(Device).GetHeader(); }
    std::vector<std::uint8_t> SetupData(int Device, std::uint8_t Id) const override { return At(Device).GetSetupData(Id); }
    int SetSetupData(int Device, std::uint8_t Id, std::span<const std::uint8_t> Payload) override
    {
        return At(Device).SetSetupData(Id, Payload);
    }
    int CountDevices() const override { return Project.CountDevices(); }
    int CountDevicesOverLimit() override { return model::CountDevicesOverLimit(Project); }
    int AddDevice() override { return Project.AddDevice(); }
    int CopyDevice(int Device) override { return Project.CopyDevice(Device); }
    void DeleteDevice(int Device) override { Project.DeleteDevice(static_cast<unsigned>(Device)); }
    void SetDeviceTreeNode(int Device, void* Node) override
    {
        model::TDevice& device = At(Device);
        device.FTreeNode = Node;
        // A node made anew (the tree rebuilt, another device gone offline) shows what the last
        // status read found, not the bare name until the next read.
        if (device.FOnline != 0)
            Project.ShowOnlineState(device);
    }
    int SaveToDisk(const std::string& FileName, const std::function<int(const std::string& CompleteFile)>& Place) override
    {
        // The true flag and the caller's Place callback go to the project as given, and its result
        // comes back unchanged.
        return Project.SaveToDisk(FileName, true, Place);
    }
    std::uint32_t FileCrc() const override { return Project.FileCrc(); }

    int SaveCopyToDisk(const std::string& FileName) override { return Project.SaveCopyToDisk(FileName); }

    std::string GetFileDate() const override { return Project.GetFileDate(); }
    int SaveDevice(int Device, const std::string& FileName) override { return At(Device).Save(FileName); }

    bool ReplaceDevice(int Device, const std::string& FileName) override
    {
        // Any result but 1 from Replace returns false before the flag, the ID fix and the resource
        // sync run.
        if (At(Device).Replace(FileName) != 1)
            return false;
        // The project's file does not hold the new device yet: closing must ask to save it.
        At(Device).SetChangedFlag(true);
        // Duplicate device IDs are resolved with the replaced device's index; then its
        // global-resource references are cleared and the project's global resources synced again,
        // in that order.
        Project.FixDuplicateDeviceIDs(Device);
        model::ClearGlobalResourceRefs(Project, Device);
        model::SyncGlobalResources(Project);
        return true;
    }

private:
    // Returns a non-const device from a const method; Project is mutable for this.
    model::TDevice& At(int Device) const { return *Project.Device(Device); }

    mutable model::TProject Project;
};

} // namespace

std::unique_ptr<ProjectAccess> NewProject()
{
    return std::make_unique<ModelProject>();
}

} // namespace kvr::app
