/* dbStandin.h - the records of the stand-in IOC, for tests and the stand-in
 * IOC program, never for the library: what dbLoadRecords has loaded, and
 * once iocInit has run, the records themselves with their scans. */
#ifndef DBSTANDIN_H
#define DBSTANDIN_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dbStandin {

/* A record as dbLoadRecords has loaded it, before iocInit. */
struct Record {
    std::string type;  // "ai", "bo", ...
    std::string name;
    std::map<std::string, std::string> fields;  // field name -> value as loaded
    std::map<std::string, std::string> info;    // info(name, "value") items
    std::string file;                           // template it came from
};

/* Records in load order; a record defined again keeps its place and takes
 * the new field values.  These stay as loaded when the IOC runs. */
const std::vector<Record> &records();
const Record *findRecord(const std::string &name);
/* Every error message the loader printed, in order. */
const std::vector<std::string> &loadErrors();

/* iocInit with or without its scan threads.  Without them (tests), periodic
 * records process only through scanOnce, so that a test decides when time
 * passes; the IOC shell's iocInit starts them.  Non-zero when the IOC was
 * initialised before: then nothing happens. */
enum class ScanThreads { start, none };
int iocInit(ScanThreads threads);
bool iocRunning();

/* Processes, in the calling thread, every record whose SCAN is the given
 * period ("1 second", ".1 second", ...), in load order; returns how many.
 * -1 when the IOC is not running or the text is not a periodic scan. */
int scanOnce(const std::string &period);
/* Processes one record, whatever its SCAN; false when there is none. */
bool processRecord(const std::string &name);

/* A field of a running record, "REC.FIELD" or "REC" for VAL, as text:
 * numbers as dbgf shows them, texts and menu choices bare ("READ").
 * Nothing when the IOC is not running or there is no such field. */
std::optional<std::string> getField(const std::string &pvName);
/* Puts a text into a field as dbpf does (VAL of a Passive record and PROC
 * process it); prints the reason on stderr and returns false when refused. */
bool putField(const std::string &pvName, const std::string &value);

/* Forgets the running IOC (stopping its scan threads), the loaded records
 * and the errors, so that a test can load and initialise afresh; an IOC
 * never does this. */
void clear();

}  // namespace dbStandin

#endif
