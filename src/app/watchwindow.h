#pragma once
// "Watches": a new watch window at every use, wired to the logic-source window. The newest one is
// the global one the logic-source window adds watches to.

#include <functional>
#include <string>

#include "client/clientservices.h"

class QWidget;

namespace kvr::model {
class TProject;
}

namespace kvr::service {
class TWatchForm;
}

namespace Kvrdata_ns {
class TDeviceAddr;
}

namespace kvr::app {

service::TWatchForm* OpenWatchWindow(QWidget* Owner, std::function<model::TProject*()> Project,
                                     std::function<std::string()> ProjectFileName);

// The same window over the given client services, with Choose picking the device in place of the
// connection dialog (1 is OK).
service::TWatchForm* OpenWatchWindow(QWidget* Owner, std::function<model::TProject*()> Project,
                                     std::function<std::string()> ProjectFileName, client::TClientServices Services,
                                     std::function<int(Kvrdata_ns::TDeviceAddr&)> Choose);

} // namespace kvr::app
