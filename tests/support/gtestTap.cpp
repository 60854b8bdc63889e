// gtestTap.cpp - main program of the GoogleTest programs: the results go out
// as TAP, one "ok"/"not ok" line per test with its failures as comments, so
// that prove (make runtests) runs them beside the epicsUnitTest programs.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

class TapPrinter : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest &unit) override
    {
        std::printf("1..%d\n", unit.test_to_run_count());
        std::fflush(stdout);
    }

    void OnTestPartResult(const testing::TestPartResult &result) override
    {
        if (!result.failed()) {
            return;
        }
        std::ostringstream where;
        if (result.file_name() != nullptr) {
            where << result.file_name() << ":" << result.line_number() << ": ";
        }
        comment(where.str() + result.message());
    }

    void OnTestEnd(const testing::TestInfo &test) override
    {
        const testing::TestResult &result = *test.result();
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        ++number_;
        if (result.Skipped()) {
            std::printf("ok %d - %s # SKIP\n", number_, name.c_str());
        } else {
            std::printf("%s %d - %s\n", result.Passed() ? "ok" : "not ok", number_, name.c_str());
        }
        std::fflush(stdout);
    }

private:
    static void comment(const std::string &text)
    {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::printf("# %s\n", line.c_str());
        }
    }

    int number_ = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners &listeners = testing::UnitTest::GetInstance()->listeners();
    // TAP alone on standard output; "--gtest_print=1" keeps GoogleTest's own
    // lines for a reader at a terminal.
    bool keepDefault = false;
    for (int i = 1; i < argc; ++i) {
        keepDefault = keepDefault || std::string(argv[i]) == "--gtest_print=1";
    }
    if (!keepDefault) {
        delete listeners.Release(listeners.default_result_printer());
    }
    listeners.Append(new TapPrinter);
    return RUN_ALL_TESTS();
}
