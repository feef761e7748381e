// The largest project a user can have, for the benchmarks that open, show and save a project: 20
// devices, each with a 30-slot frame whose every slot holds a card with its full channel count
// (labelled channels and GPIOs, three DSP cards with two MADI ports of 64 channels), six consoles
// whose every slot holds a module, and full record lists; every device at its limits and none
// past one, as the fitting and the script check find it.
#pragma once

#include <string>

namespace kvr::bench {

// Builds the project and saves it to File; false, with the reason said on standard error, when a
// device is not at its limits or is past one, or the file was not written. The frame commands it
// runs ask through the current prompter, which must be set.
bool BuildLargestProject(const std::string& File);

} // namespace kvr::bench
