// dbParser.h - the syntax of EPICS database files:
//   record(type, "name") { field(NAME, "value") info(name, "value") }
// (also grecord), # comments, quoted or bare words.  Texts come back as
// written, macro references included; expanding them is the loader's job.
#ifndef EPICSSTANDIN_DBPARSER_H
#define EPICSSTANDIN_DBPARSER_H

#include <string>
#include <vector>

namespace epicsStandin {

struct DbItem {
    enum Kind { field, info } kind;
    std::string name;
    std::string value;
    int line;
};

struct DbRecordDefinition {
    std::string type;
    std::string name;
    int line;
    std::vector<DbItem> items;
};

struct DbParse {
    std::vector<DbRecordDefinition> records;  // the definitions before any syntax error
    std::string syntaxError;                  // empty when the whole text was read
    int errorLine = 0;
};

DbParse parseDatabase(const std::string &text);

}  // namespace epicsStandin

#endif
