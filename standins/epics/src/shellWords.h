// shellWords.h - splitting one shell line into words, as iocsh does: blanks,
// commas and parentheses separate words, so "cmd a 1" and cmd("a", 1) give
// the same words; quotes group; a word starting with '#' starts a comment;
// "< file" asks to run another script.
#ifndef EPICSSTANDIN_SHELLWORDS_H
#define EPICSSTANDIN_SHELLWORDS_H

#include <string>
#include <vector>

namespace epicsStandin {

struct ShellLine {
    std::vector<std::string> words;
    std::string includeFile;  // set for "< file"
    std::string error;        // set when the line cannot be split
};

ShellLine splitShellLine(const std::string &line);

}  // namespace epicsStandin

#endif
