#pragma once
// A host that shows nothing and answers with fixed values: for programs that run the data model
// without a user (fuzz targets, benchmarks).

#include "model/modelhost.h"

namespace kvr::model {

class QuietModelHost final : public ModelHost {
public:
    void ShowErrorBox(const std::string&) override {}
    void ShowMessage(const std::string&, const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    void SetProgress(int) override {}
    std::uint32_t CurrentTime() override { return 1700000000; }
    std::string UserName() override { return "quiet"; }
    ReportPlace ReportFolder() override { return {Folder, {}}; }
    void SetTreeNodeText(void*, const std::string&) override {}

    // Where reports go; none by default.
    std::string Folder;
};

} // namespace kvr::model
