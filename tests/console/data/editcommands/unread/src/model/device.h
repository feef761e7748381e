#pragma once
// A header the compiler cannot read.

#include "model/missing.h"

namespace kvr::model {

class TDevice {
public:
    void Change(int value);
};

} // namespace kvr::model
