#pragma once
// The maker's contact details, the one set that the about box, the printed title block, the
// support mail and the factory test protocol's footer all show.

#include <array>

namespace kvr::platform {

// Postal address, telephone and fax, one line each as the about box and the title block show them.
inline constexpr std::array<const char*, 5> MakerAddressLines{
    "KVR Broadcast Systems", "Console Street 1", "00000 Studio Town", "Phone: +00 000 000000", "Fax: +00 000 000001",
};

// The support mailbox: the recipient of every support mail, by display name and address.
inline constexpr const char* SupportMailName = "KVR Broadcast Systems Support";
inline constexpr const char* SupportMailAddress = "support@kvr-console.invalid";

inline constexpr const char* MakerWebAddress = "https://www.kvr-console.invalid/";
// Where the factory test protocols of the maker's production are kept.
inline constexpr const char* MakerProtocolServerUrl = "http://protocols.kvr-console.invalid/";

} // namespace kvr::platform
