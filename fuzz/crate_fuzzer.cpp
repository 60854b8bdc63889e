// crate_fuzzer.cpp - libFuzzer target: one crate, one port and its requests
// per input (crate_input.h).  A problem that no sanitizer reports aborts, so
// that libFuzzer keeps the input.
#include <cstdlib>

#include <sanitizer/common_interface_defs.h>

#include "crate_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> problems = cratefuzz::runInput(data, size);
    if (!problems.empty()) {
        // Through the sanitizers' report, which -close_fd_mask leaves open.
        for (const std::string &problem : problems) {
            __sanitizer_report_error_summary(("crate_fuzzer: " + problem).c_str());
        }
        std::abort();
    }
    return 0;
}
