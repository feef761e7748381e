// One application for the whole program, on the completion loop where the kernel has one.
#include "commserver/qtenvironment.h"

#include "commserver/ringdispatcher.h"

namespace {

class RingEnvironment : public QtEnvironment {
public:
    void SetUp() override
    {
        kvr::commserver::installServingLoop();
        QtEnvironment::SetUp();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new RingEnvironment);

} // namespace
