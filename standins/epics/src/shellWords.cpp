// shellWords.cpp - word splitting of shell lines.
#include "shellWords.h"

namespace epicsStandin {
namespace {

// Line ends are tested separately in the loop below.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')';
}

}  // namespace

ShellLine splitShellLine(const std::string &line)
{
    ShellLine result;
    std::string word;
    // Kept apart from word being empty, so that "" gives an empty argument instead of none.
    bool inWord = false;
    bool include = false;
    char quote = 0;
    // Does nothing to the list outside a word, so the run of separators in "a, b" adds no empty
    // word.
    auto endWord = [&] {
        if (inWord) {
            result.words.push_back(word);
        }
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
                // Inside double quotes a backslash takes the next character literally; inside
                // single quotes it is an ordinary character.
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (isSeparator(c) || c == '\r' || c == '\n') {
            endWord();
        } else if (c == '#' && !inWord) {
            // Reached only at the start of a word, so a#b stays one word.
            break;
        } else if (c == '<' && !inWord) {
            endWord();
            // The file name is collected as an ordinary word and checked after the loop; a<b has
            // no redirection.
            include = true;
            if (!result.words.empty()) {
                result.error = "Input redirection is only supported as \"< file\" on its own";
                return result;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) {
        result.error = "Unbalanced quote.";
        return result;
    }
    // The last word has no separator behind it to end it.
    endWord();
    if (include) {
        if (result.words.size() != 1) {
            result.error = "\"<\" needs exactly one file name";
        } else {
            result.includeFile = result.words.front();
            // Emptied so that a line yields either a file to run or a command, not both.
            result.words.clear();
        }
    }
    return result;
}

}  // namespace epicsStandin
