/* dbStandin.h - inspection of the records that the stand-in's dbLoadRecords
 * has loaded; used by tests and the stand-in IOC, never by the library. */
#ifndef DBSTANDIN_H
#define DBSTANDIN_H

#include <map>
#include <string>
#include <vector>

namespace dbStandin {

struct Record {
    std::string type;                          // "ai", "bo", ...
    std::string name;
    std::map<std::string, std::string> fields; // field name -> value as loaded
    std::map<std::string, std::string> info;   // info(name, "value") items
    std::string file;                          // template it came from
};

/* Records in load order; a record defined again keeps its place and takes
 * the new field values. */
const std::vector<Record> &records();
const Record *findRecord(const std::string &name);
/* Every error message the loader printed, in order. */
const std::vector<std::string> &loadErrors();
/* Forget loaded records and errors (tests only: an IOC never unloads). */
void clear();

}  // namespace dbStandin

#endif /* DBSTANDIN_H */
