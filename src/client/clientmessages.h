#pragma once
// The numbered messages of the communication client (module 1).

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/kvrinfoformat.h"

namespace kvr::client {

enum TClientMessage : std::uint32_t {
    msgAccessDenied = 0xA1010001,
    msgServerNotResponding = 0xA1010003,
    msgNoRemoteServer = 0xA1010002,
    msgServerUpdated = 0x81010004,
    msgInstallFailed = 0xA1010005,
    msgOldServerRunning = 0xA1010006,
    msgUpdateFailed = 0xA1010007,
    msgUpdateNoInterface = 0xA1010008,
    msgNoWriteAccess = 0xA1010009,
    msgCannotCreateFile = 0xA101000A,
    msgDeviceNoResponse = 0xA101000B,
    msgTransferInterrupted = 0xA101000C,
    msgFileEndNotReached = 0xA101000D,
    msgChecksumWrong = 0xA101000E,
    msgNoBurnStatus = 0xA101000F,
    msgServerUpdatedRestart = 0x21010010,
    msgUdpPortInUse = 0xA1010011,
    // The true cause instead of a possible one: the folders refused and why, or the file that
    // could not be read or written (one sentence a line).
    msgInstallRefused = 0xA1010012,
    msgStartRefused = 0xA1010013,
    // A command that needs the server while the program waits for one to start.
    msgServerStarting = 0x81010014,
};

inline constexpr int ClientMessageCount = 20;
extern const TInfoMessage ClientMessages[ClientMessageCount];

// The causes a message gives, one a line, each once: folders on one way share a refusal.
std::string CauseLines(const std::vector<std::string>& Causes);

} // namespace kvr::client
