// reportLines.h - lines of the module's own inside a report that asyn
// writes.
#ifndef MORVANE_REPORT_LINES_H
#define MORVANE_REPORT_LINES_H

#include <cstdio>
#include <functional>
#include <string>

// Writes to fp what print writes, with `lines` (each ending in '\n') after
// its first line.  Where print's text cannot be held first, `lines` follow
// all of it.
void printWithLinesAfterFirst(std::FILE *fp, const std::string &lines,
                              const std::function<void(std::FILE *)> &print);

#endif  // MORVANE_REPORT_LINES_H
