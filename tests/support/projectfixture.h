#pragma once
// The fixture project of the program-level tests: a project ID and devices of the given names,
// in order.

#include <cstdint>
#include <initializer_list>

#include "kvrdata/byteorder.h"
#include "model/device.h"
#include "model/project.h"

namespace kvr::testsupport {

// ProjectID: the four letters as one big-endian number, as header bytes 88-91 hold them.
inline void FillFixtureProject(kvr::model::TProject& Project, std::uint32_t ProjectID, std::initializer_list<const char*> Devices)
{
    auto header = Project.GetHeader();
    kvr::writeBE32(header, 88, ProjectID);
    Project.SetHeader(header);
    for (const char* name : Devices)
        Project.Device(Project.AddDevice())->SetName(name);
}

} // namespace kvr::testsupport
