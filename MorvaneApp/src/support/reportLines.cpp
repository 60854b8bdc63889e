// reportLines.cpp - a report held in memory, then written with lines put in.
#include "reportLines.h"

#include <stdio.h>

#include <cstdlib>
#include <cstring>

void printWithLinesAfterFirst(std::FILE *fp, const std::string &lines,
                              const std::function<void(std::FILE *)> &print)
{
    char *text = nullptr;
    size_t size = 0;
    std::FILE *held = open_memstream(&text, &size);
    if (held == nullptr) {
        print(fp);
        std::fputs(lines.c_str(), fp);
        return;
    }
    print(held);
    std::fclose(held);
    const char *newline = static_cast<const char *>(std::memchr(text, '\n', size));
    const size_t first = newline != nullptr ? static_cast<size_t>(newline - text) + 1 : size;
    std::fwrite(text, 1, first, fp);
    std::fputs(lines.c_str(), fp);
    std::fwrite(text + first, 1, size - first, fp);
    std::free(text);
}
