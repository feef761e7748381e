#pragma once
// The IDs under which a device reports an error. They belong to the words of the device link
// (kvrdata/wireids.h, which includes this file), but live here because the device error-message
// table, which reads the reports, sits below the block data library and may use nothing above it.

#include <cstdint>

namespace kvr::wire {

// An error report of a module: the class in the high 16 bits, the module number in the low 16.
inline constexpr std::uint32_t ErrorReportClass = 0x0F100000;
// A newer-generation device's error report: over a connection, and as a datagram type.
inline constexpr std::uint32_t ErrorReportID = 0x9A000002;
inline constexpr std::uint32_t ErrorReportType = 0xFE000002;

constexpr bool IsErrorReportClass(std::uint32_t ID) { return (ID & 0xFFFF0000u) == ErrorReportClass; }

} // namespace kvr::wire
