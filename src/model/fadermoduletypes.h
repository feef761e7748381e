#pragma once
// Which console module types are fader modules and fader overbridges. Their keys come from the
// device's shared key tables and byte 4 of their entries holds the renumbering's module number,
// not a module ID; every layer asks here.

#include <array>

namespace kvr::model {

inline constexpr std::array<int, 3> kFaderModuleTypes{20, 21, 29};
inline constexpr std::array<int, 2> kFaderOverbridgeTypes{23, 28};

constexpr bool IsFaderModule(int type)
{
    for (const int t : kFaderModuleTypes)
        if (t == type)
            return true;
    return false;
}

constexpr bool IsFaderOverbridge(int type)
{
    for (const int t : kFaderOverbridgeTypes)
        if (t == type)
            return true;
    return false;
}

// A fader module or a fader overbridge.
constexpr bool IsFaderFamily(int type) { return IsFaderModule(type) || IsFaderOverbridge(type); }

} // namespace kvr::model
