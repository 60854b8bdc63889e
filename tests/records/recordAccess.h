// recordAccess.h - test points on the records of an in-process IOC whose
// asyn port can block: asyn completes such a record on the port's thread
// after dbPutField has returned, so a put or a processing request here waits
// for the end of the processing it causes, as a Channel Access put with
// callback does.
#ifndef RECORDSTEST_RECORD_ACCESS_H
#define RECORDSTEST_RECORD_ACCESS_H

#include <string>

namespace recordstest {

// Writes value, a text the field converts, into pv and waits until the
// processing it causes has ended (at most 10 s).  One test point.
void testPutDone(const std::string &pv, const std::string &value);

// Processes record as its scan would and waits until it has ended.  One test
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

}  // namespace recordstest

#endif  // RECORDSTEST_RECORD_ACCESS_H
