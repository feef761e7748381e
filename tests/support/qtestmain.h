#pragma once
// The widget tests of one folder are linked into one program; each test file registers its test
// under the file's name, and the program's first argument chooses the test to run.
//
//   qtest_<folder> <file name without .cpp> [QTest arguments...]
//
// KVR_QTEST_MAIN(TestClass) stands where QTEST_MAIN would: the test runs in an application of its
// own, made as QTEST_MAIN makes it. KVR_QTEST_RUN(function) registers a function that makes the
// application itself.

#include <QApplication>
#include <QTest>

namespace kvr::testmain {

using QtestRun = int (*)(int argc, char** argv);

// Registers the test of the file `file` (its __FILE__); a second test of the same name aborts.
bool RegisterQtest(const char* file, QtestRun run);

} // namespace kvr::testmain

#define KVR_QTEST_RUN(function)                                                                    \
    [[maybe_unused]] static const bool kvrQtestRegistered_##function =                            \
        ::kvr::testmain::RegisterQtest(__FILE__, function);

#define KVR_QTEST_MAIN(TestObject)                                                                 \
    static int kvrQtestRun_##TestObject(int argc, char** argv)                                     \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    KVR_QTEST_RUN(kvrQtestRun_##TestObject)
