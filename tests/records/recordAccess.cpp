// recordAccess.cpp - puts and processing that wait for the record's
// completion (dbProcessNotify), and field checks for the record tests.
#include "recordAccess.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Typed record support tables: the untyped ones are deprecated.
#define USE_TYPED_RSET
#include <dbAccess.h>
#include <dbChannel.h>
#include <dbNotify.h>
#include <dbStaticLib.h>
#include <dbUnitTest.h>
#include <epicsEvent.h>
#include <epicsThread.h>

namespace recordstest {
namespace {

// Builds the test points on two helpers: putAndWait starts a put and blocks on an event until its
// processing ends, and fieldText reads a field as text without processing the record. Both report
// a failure as text, which ends up in the test's output. Each call opens and deletes its own
// channel, so nothing is kept between calls. A put or process request that has returned
// successfully leaves the record settled for a following alarm check.
constexpr double completionTimeout = 10.0;

const char *notifyText(notifyStatus status)
{
    switch (status) {
    case notifyOK:
        return "done";
    case notifyCanceled:
        return "canceled";
    case notifyError:
        return "refused";
    case notifyPutDisabled:
        return "put disabled";
    }
    return "?";
}

}  // namespace

// One put with completion: the value goes in through the notify's put
// callback, and the done callback signals the waiting test.
struct PendingPut::Request {
    std::string pv;
    std::string value;
    processNotify notify{};
    dbChannel *channel = nullptr;
    epicsEventId done = epicsEventMustCreate(epicsEventEmpty);
    // What kept the put from beginning or ending well.
    std::string problem;
    bool ended = false;

    ~Request()
    {
        if (channel != nullptr) {
            dbChannelDelete(channel);
        }
        epicsEventDestroy(done);
    }

    static int put(processNotify *notify, notifyPutType type)
    {
        auto *request = static_cast<Request *>(notify->usrPvt);
        return db_put_process(notify, type, DBR_STRING, request->value.c_str(), 1);
    }
    static void finished(processNotify *notify)
    {
        epicsEventMustTrigger(static_cast<Request *>(notify->usrPvt)->done);
    }
};

PendingPut::PendingPut(const std::string &pv, const std::string &value)
    : request_(std::make_unique<Request>())
{
    Request &request = *request_;
    request.pv = pv;
    request.value = value;
    request.ended = true;
    if (value.size() >= MAX_STRING_SIZE) {
        request.problem = "value longer than a DBR_STRING";
        return;
    }
    request.channel = dbChannelCreate(pv.c_str());
    if (request.channel == nullptr) {
        request.problem = "no such channel";
        return;
    }
    if (dbChannelOpen(request.channel) != 0) {
        request.problem = "channel does not open";
        return;
    }
    request.notify.requestType = putProcessRequest;
    request.notify.chan = request.channel;
    request.notify.putCallback = &Request::put;
    request.notify.doneCallback = &Request::finished;
    request.notify.usrPvt = &request;
    request.ended = false;
    dbProcessNotify(&request.notify);
}

PendingPut::~PendingPut()
{
    (void)end();
}

std::string PendingPut::end()
{
    Request &request = *request_;
    if (!request.ended) {
        request.ended = true;
        if (epicsEventWaitWithTimeout(request.done, completionTimeout) != epicsEventOK) {
            request.problem = "not completed within " + std::to_string(completionTimeout) + " s";
        } else if (request.notify.status != notifyOK) {
            request.problem = notifyText(request.notify.status);
        }
        // The database may still hold the request when its done callback
        // has run: only the cancel hands it back, done or not (as base's
        // dbtpn does).
        dbNotifyCancel(&request.notify);
    }
    return request.problem;
}

void PendingPut::testDone()
{
    const std::string problem = end();
    testOk(problem.empty(), "put %s = \"%s\" ended%s%s", request_->pv.c_str(),
           request_->value.c_str(), problem.empty() ? "" : ": ", problem.c_str());
}

namespace {

// Writes value into pv and waits for the end; an empty text when it ended
// well, else what went wrong.
std::string putAndWait(const std::string &pv, const std::string &value)
{
    return PendingPut(pv, value).end();
}

// A field as text (type DBR_STRING or DBR_CHAR), or what kept it from being
// read in parentheses.
std::string fieldText(const std::string &pv, short type, long elements)
{
    dbChannel *channel = dbChannelCreate(pv.c_str());
    if (channel == nullptr || dbChannelOpen(channel) != 0) {
        if (channel != nullptr) {
            dbChannelDelete(channel);
        }
        return "(no such field)";
    }
    // The extra byte stays zero and ends the text even if the field fills the rest: 4096 DBR_CHAR
    // elements get 4097 bytes.
    std::vector<char> buffer(static_cast<size_t>(elements) * dbValueSize(type) + 1, '\0');
    long count = elements;
    const long status = dbChannelGetField(channel, type, buffer.data(), nullptr, &count, nullptr);
    dbChannelDelete(channel);
    if (status != 0) {
        return "(field not readable)";
    }
    // Stops at the first zero byte, dropping the unused tail.
    return std::string(buffer.data());
}

}  // namespace

void testPutDone(const std::string &pv, const std::string &value)
{
    const std::string problem = putAndWait(pv, value);
    testOk(problem.empty(), "put %s = \"%s\"%s%s", pv.c_str(), value.c_str(),
           problem.empty() ? "" : ": ", problem.c_str());
}

// An input refuses puts (DISP 1), a put of PROC too: its DISP is lifted for
// that put and set again after it, as an operator would.  The scans and
// the port's callbacks process the record whatever DISP holds.
void testProcessDone(const std::string &record)
{
    const std::string disp = record + ".DISP";
    const bool disabled = fieldText(disp, DBR_STRING, 1) == "1";
    std::string problem = disabled ? putAndWait(disp, "0") : "";
    if (problem.empty()) {
        problem = putAndWait(record + ".PROC", "1");
    }
    if (disabled) {
        const std::string restored = putAndWait(disp, "1");
        problem += restored.empty() ? "" : "; DISP not set again: " + restored;
    }
    testOk(problem.empty(), "process %s%s%s", record.c_str(), problem.empty() ? "" : ": ",
           problem.c_str());
}

void testAlarm(const std::string &record, const std::string &stat, const std::string &sevr)
{
    // A missing record gives "(no such field)", which matches no menu text, so the test point
    // fails and the diagnostic shows why.
    const std::string actualStat = fieldText(record + ".STAT", DBR_STRING, 1);
    const std::string actualSevr = fieldText(record + ".SEVR", DBR_STRING, 1);
    const bool same = actualStat == stat && actualSevr == sevr;
    testOk(same, "%s alarm %s %s", record.c_str(), stat.c_str(), sevr.c_str());
    if (!same) {
        testDiag("the record has %s %s", actualStat.c_str(), actualSevr.c_str());
    }
}

void testAlarmWithin(const std::string &record, const std::string &stats, const std::string &sevr,
                     double timeout)
{
    std::string stat;
    std::string actualSevr;
    const auto matches = [&] {
        stat = fieldText(record + ".STAT", DBR_STRING, 1);
        actualSevr = fieldText(record + ".SEVR", DBR_STRING, 1);
        // The bars force whole-name matches: in "|READ|COMM|" the status COMM is found as
        // "|COMM|", but a mere part of a name is not.
        const std::string bounded = "|" + stats + "|";
        return actualSevr == sevr && bounded.find("|" + stat + "|") != std::string::npos;
    };
    bool same = matches();
    // Counts only the sleeps, so a timeout of 5 means about 250 further tries plus the time of the
    // reads. With 0 the single check above decides.
    for (double waited = 0; !same && waited < timeout; waited += 0.02) {
        epicsThreadSleep(0.02);
        same = matches();
    }
    testOk(same, "%s alarm %s %s", record.c_str(), stats.c_str(), sevr.c_str());
    if (!same) {
        testDiag("the record has %s %s", stat.c_str(), actualSevr.c_str());
    }
}

void testLongFieldEqual(const std::string &pv, const std::string &expected)
{
    // The '$' makes a string or link field readable as a character array, avoiding the
    // 39-character limit of DBR_STRING.
    const std::string actual = fieldText(pv + "$", DBR_CHAR, 4096);
    testOk(actual == expected, "%s == \"%s\"", pv.c_str(), expected.c_str());
    if (actual != expected) {
        testDiag("the field holds \"%s\"", actual.c_str());
    }
}

void testRecordExists(const std::string &record, bool expected)
{
    // Only looks the name up; no channel is created, so there is none to delete.
    const bool exists = dbChannelTest(record.c_str()) == 0;
    testOk(exists == expected, "record %s %s", record.c_str(), expected ? "exists" : "is absent");
}

void testDispOfEveryRecord()
{
    const std::map<std::string, std::string> dispOfType(std::begin(dispOfRecordTypes),
                                                        std::end(dispOfRecordTypes));
    std::map<std::string, std::vector<std::string>> wrong;
    std::map<std::string, size_t> count;
    DBENTRY entry;
    dbInitEntry(pdbbase, &entry);
    for (long type = dbFirstRecordType(&entry); type == 0; type = dbNextRecordType(&entry)) {
        const std::string typeName = dbGetRecordTypeName(&entry);
        for (long record = dbFirstRecord(&entry); record == 0; record = dbNextRecord(&entry)) {
            ++count[typeName];
            const auto expected = dispOfType.find(typeName);
            const bool found = dbFindField(&entry, "DISP") == 0;
            const char *disp = found ? dbGetString(&entry) : nullptr;
            if (expected == dispOfType.end() || disp == nullptr || expected->second != disp) {
                wrong[typeName].push_back(dbGetRecordName(&entry));
            }
        }
    }
    dbFinishEntry(&entry);
    const auto has = [&count](const char *typeName) { return count.count(typeName) != 0; };
    testOk(has("ai") && has("bi") && has("longin") && has("stringin"),
           "the database has inputs of every type");
    const auto report = [&wrong](const std::string &typeName) {
        const auto offenders = wrong.find(typeName);
        if (offenders != wrong.end()) {
            for (const std::string &name : offenders->second) {
                testDiag("%s", name.c_str());
            }
        }
        return offenders == wrong.end();
    };
    for (const auto &[typeName, disp] : dispOfType) {
        testOk(report(typeName), "%zu %s records, DISP %s", count[typeName], typeName.c_str(),
               disp.c_str());
    }
    size_t others = 0;
    for (const auto &[typeName, records] : count) {
        if (dispOfType.count(typeName) == 0) {
            others += records;
            (void)report(typeName);
        }
    }
    testOk(others == 0, "no records of other types (%zu)", others);
}

void testPutRefused(const std::string &record, const std::string &value)
{
    const std::string before = fieldText(record, DBR_STRING, 1);
    const std::string stat = fieldText(record + ".STAT", DBR_STRING, 1);
    const std::string sevr = fieldText(record + ".SEVR", DBR_STRING, 1);
    testdbPutFieldFail(S_db_putDisabled, record.c_str(), DBR_STRING, value.c_str());
    const std::string problem = putAndWait(record, value);
    testOk(problem == "refused", "a put with completion of %s is refused too (%s)", record.c_str(),
           problem.empty() ? "done" : problem.c_str());
    testdbGetFieldEqual(record.c_str(), DBR_STRING, before.c_str());
    testOk(fieldText(record + ".STAT", DBR_STRING, 1) == stat &&
               fieldText(record + ".SEVR", DBR_STRING, 1) == sevr,
           "%s keeps its alarm %s %s", record.c_str(), stat.c_str(), sevr.c_str());
}

}  // namespace recordstest
