#pragma once
// The words of the device link that the program, its server and its service tools share: the IDs
// and classes of the blocks sent to and answered by a device, the firmware range that decides where
// a device keeps its identity, and the server version this program carries. A block ID holds its
// class in the high 16 bits and the module, block, page or index in the low 16 bits.

#include <cstdint>

#include "diagnostics/errorreportids.h"

namespace kvr::wire {

inline constexpr std::uint32_t ClassMask = 0xFFFF0000;
inline constexpr std::uint32_t AllModules = 0x0000FFFF; // the low half of a request to every module

// Identity and modules.
inline constexpr std::uint32_t SerialVersionID = 0x112E0000; // answer: serial number, firmware version
inline constexpr std::uint32_t ModuleInfoClass = 0x06000000;
inline constexpr std::uint32_t ModuleListID = ModuleInfoClass | AllModules; // every module answers
inline constexpr std::uint32_t CardReadClass = 0x01100000;  // a carrier's card page, 8 bytes at a time
inline constexpr std::uint32_t CardWriteClass = 0x01200000;

// Service commands to a module (the class with the module number; AllModules for every module).
inline constexpr std::uint32_t ResetClass = 0x01030000;
inline constexpr std::uint32_t TestModeClass = 0x01F20000;
inline constexpr std::uint32_t HourMeterClass = 0x01FA0000;
inline constexpr std::uint32_t ModuleIDClass = 0x01FE0000;
inline constexpr std::uint32_t ContrastID = 0x01F70000;

// Logic states: a source's state (asked and answered under one ID), a global logic's state on a
// connection, the owner of a global resource, and routing messages.
inline constexpr std::uint32_t LogicStateID = 0x110E0000;
inline constexpr std::uint32_t GlobalLogicStateClass = 0x01F30000;
inline constexpr std::uint32_t ResourceOwnerClass = 0x11900000;
inline constexpr std::uint32_t RouteMessageClass = 0x01F50000;

// Configuration image (8 bytes a block, block n from 1) and configuration streams (0-based index).
inline constexpr std::uint32_t ImageReadClass = 0x1A000000;
inline constexpr std::uint32_t ImageWriteClass = 0x1B000000;
inline constexpr std::uint32_t StreamReadClass = 0x1E210000;
inline constexpr std::uint32_t StreamWriteClass = 0x1E110000;

// Status pages, setups, names and the store command.
inline constexpr std::uint32_t StatusRequestClass = 0x05000000;
inline constexpr std::uint32_t ChSetupNameClass = 0x112A0000;
inline constexpr std::uint32_t MxSetupNameClass = 0x112F0000;
inline constexpr std::uint32_t FaderNameClass = 0x11140000;
inline constexpr std::uint32_t SetupChunkClass = 0x11410000;
inline constexpr std::uint32_t SetupHeaderClass = 0x11420000;
inline constexpr std::uint32_t LoadSaveClass = 0x111C0000;
inline constexpr std::uint32_t TCPBroadcastID = 0x9A000004;

// File transfer.
inline constexpr std::uint32_t FileHeaderID = 0x99000000;
inline constexpr std::uint32_t FileDataID = 0x98000000;
inline constexpr std::uint32_t FileEndID = 0x99000001;
inline constexpr std::uint32_t FlashBurnRunning = 0x82010001;

// Firmware update: the records of an update file, the device's note that an update started, and
// the command that burns the records into flash (answered by one error report per module).
inline constexpr std::uint32_t FirmwareRecordClass = 0x19600000;
inline constexpr std::uint32_t FirmwareStartedID = 0x19610000;
inline constexpr std::uint32_t BurnID = 0x19FFFFFC;

// Firmware from 5.00 up to 5.19 keeps a device's identity (project, device ID, name) in its
// configuration image, bytes 8-31 and 72-87; later firmware in the information pages of its first
// configuration stream.
inline constexpr std::uint32_t IdentityInImageFirst = 0x05000000;
inline constexpr std::uint32_t IdentityInImageLast = 0x0513FFFF;
constexpr bool IdentityInImage(std::uint32_t Firmware)
{
    return Firmware >= IdentityInImageFirst && Firmware <= IdentityInImageLast;
}

// The version of the communication server this program carries and asks for at least.
inline constexpr std::int32_t ServerVersion = 0x015A0D00;

} // namespace kvr::wire
