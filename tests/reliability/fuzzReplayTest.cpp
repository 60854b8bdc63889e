// fuzzReplayTest.cpp - every input of the fuzz corpus (fuzz/corpus), the
// inputs that once found a fault among them, run as the fuzz target runs
// them (crateInput.h); the sanitizer build and valgrind check them for
// memory errors and leaks.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <errlog.h>

#include "crateInput.h"
#include "driverSupport.h"

namespace {

const std::string corpus = MORVANE_TOP "/fuzz/corpus";

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    if (DIR *directory = opendir(corpus.c_str())) {
        while (const dirent *entry = readdir(directory)) {
            if (entry->d_name[0] != '.') {
                files.push_back(corpus + "/" + entry->d_name);
            }
        }
        closedir(directory);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Sanitizers' reports go where this says (their common interface); weak, so
// that the program links without them.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

// What an input writes goes nowhere: the library's console lines, the
// record loader's complaints (straight to standard error), the error log
// and asyn's report.  A sanitizer's report still goes to standard error,
// as valgrind's does (it keeps a descriptor of its own).
class Silenced {
public:
    Silenced()
        : nowhere_(open("/dev/null", O_WRONLY)), savedOut_(dup(STDOUT_FILENO)),
          savedErr_(dup(STDERR_FILENO))
    {
        if (__sanitizer_set_report_fd != nullptr) {
            __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(savedErr_)));
        }
        eltc(0);
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(nowhere_, STDOUT_FILENO);
        dup2(nowhere_, STDERR_FILENO);
    }
    ~Silenced()
    {
        errlogFlush();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, STDOUT_FILENO);
        dup2(savedErr_, STDERR_FILENO);
        eltc(1);
        if (__sanitizer_set_report_fd != nullptr) {
            __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(2)));
        }
        close(savedOut_);
        close(savedErr_);
        close(nowhere_);
    }
    Silenced(const Silenced &) = delete;
    Silenced &operator=(const Silenced &) = delete;

private:
    int nowhere_;
    int savedOut_;
    int savedErr_;
};

TEST(FuzzCorpus, EveryInputRunsWithoutProblems)
{
    drivertest::registerSupport();
    const std::vector<std::string> files = corpusFiles();
    ASSERT_GT(files.size(), 10u);
    size_t regressions = 0;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        regressions += file.find("/regression-") != std::string::npos ? 1 : 0;
        std::vector<std::string> problems;
        {
            const Silenced silenced;
            problems = cratefuzz::runInput(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                           bytes.size(), drivertest::deleteRecords);
        }
        EXPECT_THAT(problems, testing::IsEmpty());
    }
    EXPECT_GT(regressions, 0u);
    drivertest::deleteRecords();
}

}  // namespace
