// fuzz_replay_test.cpp - every input of the fuzz corpus (fuzz/corpus), the
// inputs that once found a fault among them, run as the fuzz target runs
// them; the sanitizer build checks them for memory errors and leaks.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asynStandin.h>

#include "crate_input.h"
#include "driver_support.h"

namespace {

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> files;
    if (DIR *directory = opendir(MORVANE_FUZZ_INPUTS)) {
        while (const dirent *entry = readdir(directory)) {
            if (entry->d_name[0] != '.') {
                files.push_back(std::string(MORVANE_FUZZ_INPUTS) + "/" + entry->d_name);
            }
        }
        closedir(directory);
    }
    std::sort(files.begin(), files.end());
    return files;
}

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
        // Standard error stays, so that a sanitizer's report shows.
        testing::internal::CaptureStdout();
        const std::vector<std::string> problems =
            cratefuzz::runInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        testing::internal::GetCapturedStdout();
        EXPECT_THAT(problems, testing::IsEmpty());
    }
    EXPECT_GT(regressions, 0u);
    asynStandin::setTraceFile(nullptr);
}

}  // namespace
