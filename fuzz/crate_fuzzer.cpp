// crate_fuzzer.cpp - libFuzzer target: one crate, one port and its requests
// per input (crate_input.h).  A problem that no sanitizer reports aborts, so
// that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "crate_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> problems = cratefuzz::runInput(data, size);
    if (!problems.empty()) {
        for (const std::string &problem : problems) {
            std::fprintf(stderr, "crate_fuzzer: %s\n", problem.c_str());
        }
        std::abort();
    }
    return 0;
}
