#pragma once
// A protocol fetcher that downloads nothing: the factory test commands that get it fail, or have
// collected what they were to collect, before they ask; a request asked of it ends at once in the
// state given (4 done, 2 failed).

#include <string>

#include "service/factorytest/factorytestrun.h"

namespace servicetest {

class NoFetcher : public kvr::service::HttpFetcher {
public:
    explicit NoFetcher(int Ends = 4) : Ends(Ends) {}
    void Get(const std::string&) override {}
    int State() const override { return Ends; }
    std::string Body() const override { return {}; }
    void Wait(unsigned) override {}
    void Abort() override {}

private:
    int Ends;
};

} // namespace servicetest
