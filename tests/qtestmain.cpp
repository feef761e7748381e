// The main of a folder's widget test program: runs the one test its first argument names.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/qtestmain.h"

namespace kvr::testmain {
namespace {

std::map<std::string, QtestRun>& Tests()
{
    static std::map<std::string, QtestRun> tests;
    return tests;
}

std::string Stem(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

bool RegisterQtest(const char* file, QtestRun run)
{
    const std::string name = Stem(file);
    if (!Tests().emplace(name, run).second) {
        std::fprintf(stderr, "two widget tests are named %s\n", name.c_str());
        std::abort();
    }
    return true;
}

} // namespace kvr::testmain

int main(int argc, char** argv)
{
    const auto& tests = kvr::testmain::Tests();
    const auto chosen = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (chosen == tests.end()) {
        std::fprintf(stderr, "usage: %s <test> [QTest arguments]\ntests:\n", argv[0]);
        for (const auto& test : tests)
            std::fprintf(stderr, "  %s\n", test.first.c_str());
        return 2;
    }
    // The test runs as the program of its own name would: the application's name, and with it
    // every place named after it, is the test's.
    const std::string program(argv[0]);
    const auto slash = program.find_last_of('/');
    std::string self = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "qtest_" + chosen->first;
    std::vector<char*> args{self.data()};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    int count = argc - 1;
    return chosen->second(count, args.data());
}
