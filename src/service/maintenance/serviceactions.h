#pragma once
// The one-shot service commands of the maintenance window on the connected device, one of its
// modules or one card: each builds a block (Set DHCP a UDP message), most ask first, and each
// refuses with its own message while no connection is open. One whose block goes out to no server
// says why (the server's cause), also where a failing device has no message of its own. Every one
// of them changes, resets or tests a device: each refuses first while a transfer runs to it (the
// frame's gate).

#include <cstdint>
#include <string>

#include "kvrdata/kvrstruct.h"

namespace kvr::service {

class MaintenanceFrame;

inline constexpr unsigned ResetWaitPerRetryMs = 80;

class ServiceActions {
public:
    explicit ServiceActions(MaintenanceFrame& Frame) : F(Frame) {}

    void ResetDevice();            // ResetDeviceActn (F12)
    void ResetModule();            // ResetModuleActn (popup, Modules menu)
    void LampTest(bool On);        // Testmode On / Off
    void ClearParamMem();
    void ResetHourMeter();
    void SetModuleID(int Tag);     // items "1"-"12", Tag 0-11
    void SaveSetup0();
    void SaveSetup1_6();
    void DeleteMixerSetupNames();
    void DeleteChannelSetupNames();
    void DeleteChannelSetups();
    void SetDHCP();
    void SwitchMLCard();
    // What the service dialogs send: Set Device IP's message to the device of its serial number,
    // the contrast buttons' blocks and a hand-typed control block to the connected device.
    void SetDeviceIP(const std::string& MAC, const std::string& IP, const std::string& Mask, bool DHCP);
    void AdjustContrast(bool Increase);
    void SendControlBlock(const Kvrdata_ns::KVRCANBlock& Block);
    // The card-page write: one byte at Offset of the page of slot index Slot.
    bool WriteCardInfoByte(std::uint16_t Module, std::uint8_t Slot, std::uint8_t Offset, std::uint8_t Value);

private:
    // When a block did not go out because no server took it, says why; true then.
    bool ToldNoServer(bool Sent);
    void Reset(std::uint32_t Address, bool DeviceNode);
    template <class Delete>
    void DeleteRange(std::uint32_t Question, std::uint32_t Failure, int Last, Delete Del);

    MaintenanceFrame& F;
};

} // namespace kvr::service
