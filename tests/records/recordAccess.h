// recordAccess.h - test points on the records of an in-process IOC whose
// asyn port can block: asyn completes such a record on the port's thread
// after dbPutField has returned, so a put or a processing request here waits
// for the end of the processing it causes, as a Channel Access put with
// callback does.
#ifndef RECORDSTEST_RECORD_ACCESS_H
#define RECORDSTEST_RECORD_ACCESS_H

#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace recordstest {

// Writes value, a text the field converts, into pv and waits until the
// processing it causes has ended (at most 10 s).  One test point.
void testPutDone(const std::string &pv, const std::string &value);

// A put of value into pv, with completion, left under way while the test
// goes on: when the constructor returns the processing has begun (an asyn
// record has queued its request).  The destructor waits for its end too.
class PendingPut {
public:
    PendingPut(const std::string &pv, const std::string &value);
    ~PendingPut();
    PendingPut(const PendingPut &) = delete;
    PendingPut &operator=(const PendingPut &) = delete;

    // Waits (at most 10 s) until the processing has ended; an empty text
    // when it ended well, else what went wrong.
    std::string end();
    // end() as one test point.
    void testDone();

private:
    struct Request;
    std::unique_ptr<Request> request_;
};

// Processes record as its scan would and waits until it has ended (an
// input's DISP, which refuses the put of PROC, is lifted for it).  One test
// point.
void testProcessDone(const std::string &record);

// The alarm status and severity of record, as their menu texts, without
// processing it.  One test point.
void testAlarm(const std::string &record, const std::string &stat, const std::string &sevr);

// Waits (at most timeout seconds) until the record's alarm severity is sevr
// and its status one of stats ("READ|COMM"); one test point.
void testAlarmWithin(const std::string &record, const std::string &stats, const std::string &sevr,
                     double timeout);

// A field of any length as text (links, long strings; the field name gets a
// '$' appended).  One test point.
void testLongFieldEqual(const std::string &pv, const std::string &expected);

// Whether the database holds a record of that name.  One test point.
void testRecordExists(const std::string &record, bool expected);

// The record types the port makes, and the DISP each has: the inputs refuse
// the puts of clients, the outputs take them.
constexpr std::pair<const char *, const char *> dispOfRecordTypes[] = {
    {"ai", "1"}, {"bi", "1"}, {"longin", "1"},  {"stringin", "1"},
    {"ao", "0"}, {"bo", "0"}, {"longout", "0"}, {"stringout", "0"},
};

// Every record of the database has the DISP of its type, the offenders
// named: one test point that there are inputs of every type, one per type of
// dispOfRecordTypes, one that there are no records of other types.
constexpr int dispOfEveryRecordPoints = 1 + static_cast<int>(std::size(dispOfRecordTypes)) + 1;
void testDispOfEveryRecord();

// A client's put of value into the input record is refused and leaves its
// value and alarm as they were.
constexpr int putRefusedPoints = 4;
void testPutRefused(const std::string &record, const std::string &value);

}  // namespace recordstest

#endif  // RECORDSTEST_RECORD_ACCESS_H
