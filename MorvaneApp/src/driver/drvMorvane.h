// drvMorvane.h - the asyn port driver of one SYx527 crate.
//
// MorvaneConfig builds one port per crate on the IOC shell's thread: it logs
// in, builds the crate model, writes the crate information file, creates one
// asyn parameter per crate item and, with a record-name prefix set, loads the
// items' records.  At run time asyn calls the read and write methods on the
// port's thread, one request at a time; each request is one synchronous
// wrapper call through the model object behind the parameter (at iocInit,
// the outputs' first read takes the values of the start-up, startupValues.h).
// The maps and the model are complete before the first request and never
// change afterwards, but for the crate's session handle, which a new log-in
// renews (portLink.h).  In poll mode (pollPeriod.h) a poller (poller.h) keeps
// the readable items in a table of its own (polledValues.h), which then
// answers their reads; writes still go to the crate at once, and what the crate took is
// kept there too.  While the link to the crate is down every request is
// refused at once.
#ifndef DRVMORVANE_H
#define DRVMORVANE_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <asynPortDriver.h>

#include "boardCommand.h"
#include "boardParameter.h"
#include "channelNames.h"
#include "channelParameter.h"
#include "crate.h"
#include "crateCommand.h"
#include "crateLayout.h"
#include "crateReadings.h"
#include "eventMode.h"
#include "parameterIndex.h"
#include "poller.h"
#include "portLink.h"
#include "recordGeneration.h"
#include "startupValues.h"
#include "statusBits.h"
#include "systemProperty.h"

// The module's IOC shell commands, defined with the others in shell/.
extern "C" {
// IOC shell command MorvaneConfig: configures the port of one crate.  Always
// returns 0; a port that cannot be configured is reported on standard error
// and left without parameters.  A null text counts as an empty one.  Refused
// at once, before any port exists or any call to the crate: a port name that
// is empty, has blanks or any of , ( ) " ', or was given before (asyn cannot
// register it twice); a call after iocInit; an HV wrapper library of
// another release than the one the module was built for (wrapperRelease.h);
// a password that cannot be had (see passwordFile.h).
int MorvaneConfig(const char *portName, int systemType, char *ipAddr, const char *userName,
                  const char *password);
// IOC shell command MorvaneSetEpicsPrefix: sets the record-name prefix for
// the ports configured after it.  A null or empty text changes nothing; so
// does a prefix with characters that record names cannot hold, with a line
// saying so, which fails the command in the IOC shell (its "on error"
// handling).
int MorvaneSetEpicsPrefix(const char *prefix);
}

class Morvane : public asynPortDriver {
public:
    // Never throws a configuration error: asyn keeps the port registered
    // once the base is built, so the object must live on.  A failed
    // configuration leaves no model object behind (every request then goes
    // to the base class) and its text in getConfigurationError().
    Morvane(const std::string &portName, int systemType, const std::string &ipAddr,
            const std::string &userName, const std::string &password);
    ~Morvane() override;

    // Int32: integer system properties and binary channel parameters.
    asynStatus readInt32(asynUser *pasynUser, epicsInt32 *value) override;
    asynStatus writeInt32(asynUser *pasynUser, epicsInt32 value) override;
    // UInt32Digital: on/off and status-word parameters; reads apply the mask,
    // writes send the whole value.
    asynStatus readUInt32Digital(asynUser *pasynUser, epicsUInt32 *value,
                                 epicsUInt32 mask) override;
    asynStatus writeUInt32Digital(asynUser *pasynUser, epicsUInt32 value,
                                  epicsUInt32 mask) override;
    // Float64: numeric parameters and float system properties, sent to the
    // crate as 32-bit floats.
    asynStatus readFloat64(asynUser *pasynUser, epicsFloat64 *value) override;
    asynStatus writeFloat64(asynUser *pasynUser, epicsFloat64 value) override;
    // Octet: string system properties.
    asynStatus readOctet(asynUser *pasynUser, char *value, size_t maxChars, size_t *nActual,
                         int *eomReason) override;
    asynStatus writeOctet(asynUser *pasynUser, const char *value, size_t maxChars,
                          size_t *nActual) override;

    // asyn's report of the port; from level 1 on, the release of the HV
    // wrapper library comes right after its "Port:" line, and in poll mode
    // the polled values follow asyn's parameters.
    void report(FILE *fp, int details) override;

    // The parameter library as asyn's, with names found through an index
    // (parameterIndex.h).  Every parameter is in every address's list.
    asynStatus connect(asynUser *pasynUser) override;

    using asynPortDriver::createParam;
    using asynPortDriver::findParam;
    asynStatus createParam(const char *name, asynParamType type, int *index) override;
    asynStatus findParam(int list, const char *name, int *index) override;

    // In poll mode the polled items' values, statuses and alarms are the
    // poller's (polledValues.h): these getters answer them from its table,
    // every other parameter from asyn's.  asyn's setters and
    // callParamCallbacks stay as the base defines them.
    using asynPortDriver::getDoubleParam;
    using asynPortDriver::getIntegerParam;
    using asynPortDriver::getParamAlarmSeverity;
    using asynPortDriver::getParamAlarmStatus;
    using asynPortDriver::getParamStatus;
    using asynPortDriver::getStringParam;
    using asynPortDriver::getUIntDigitalParam;
    asynStatus getIntegerParam(int list, int index, epicsInt32 *value) override;
    asynStatus getUIntDigitalParam(int list, int index, epicsUInt32 *value,
                                   epicsUInt32 mask) override;
    asynStatus getDoubleParam(int list, int index, double *value) override;
    asynStatus getStringParam(int list, int index, int maxChars, char *value) override;
    asynStatus getStringParam(int list, int index, std::string &value) override;
    asynStatus getParamStatus(int list, int index, asynStatus *status) override;
    asynStatus getParamAlarmStatus(int list, int index, int *alarmStatus) override;
    asynStatus getParamAlarmSeverity(int list, int index, int *alarmSeverity) override;

    // Whether the link to the crate is up (always, for a port that was not
    // configured).
    bool linkUp() const;
    // How often the link came back after a loss.
    int reconnects() const;
    // Logs out of the crate and stops the link watch, as at IOC exit: the
    // port refuses every request from then on.
    void logOut();

    // Why the port could not be configured; empty when it was.
    const std::string &getConfigurationError() const;

private:
    friend int ::MorvaneSetEpicsPrefix(const char *prefix);

    // What the trace lines of one request show.
    struct Request {
        asynUser *pasynUser;
        int function;
        const char *paramName;
        const char *method;
    };

    // How the object behind a request answered it.
    // refused: not passed on, the link to the crate being down; its lines
    // are flow trace, not errors, so that a cut costs the console nothing.
    enum class Outcome { served, noObject, failed, refused };
    static int failureTrace(Outcome outcome);

    void configure(int systemType, const std::string &ipAddr, const std::string &userName,
                   const std::string &password);
    // Keeps the start-up values of the writable items for their records'
    // initial readback.
    void keepStartupValues(const CrateReadings &readings);
    // layout: the crate's, for the whole-board commands (empty without a
    // prefix).
    void registerParameters(const CrateLayout &layout);
    Request describe(asynUser *pasynUser, const std::string &method);
    // Runs call (true when an object served the request); a crate error
    // becomes the exception trace line and Outcome::failed.
    template <typename Call> Outcome serve(const Request &request, Call &&call);
    // serve() for a write.  What the crate took of a polled item or a
    // whole-board command, keep() stores (the value as sent) in the
    // poller's table or asyn's parameter library with a success status, and
    // its callbacks follow, as
    // asyn's own write methods do: its records show it at once, and no
    // readback the poller read before the write comes after it.
    template <typename Call, typename Keep>
    Outcome serveWrite(const Request &request, Call &&call, Keep &&keep);
    bool isBoardCommand(int function) const;
    // The parameter is a channel's name, which asyn's parameter library
    // holds.
    bool isChannelName(int function) const;
    // With the port locked, once the crate answers after a loss of the link
    // or after a whole-board write the link kept from it (a request served,
    // a poll cycle that read the crate): every whole-board command is called
    // back with the value the boards last took through it (0 before any) and
    // a success status, so that its record leaves the alarm of a write made
    // in the cut.
    void recoverBoardCommands();
    // asyn calls an item back only when its value or status changed.
    void markChanged(int index);
    // Calls action on the object behind function among the maps of one asyn
    // interface, searched in their order; false when none holds it.
    template <typename A> bool callInt32Object(int function, A &&action) const;
    template <typename A> bool callUInt32DigitalObject(int function, A &&action) const;
    template <typename A> bool callFloat64Object(int function, A &&action) const;
    // The port's own health parameters take no client writes.
    template <typename Base> int writeStatus(int function, Outcome outcome, Base &&base) const;

    // False when the name is taken: the item then gets no records either.
    template <typename T, typename M>
    bool addParam(const std::string &paramName, asynParamType type, const T &object, M &map);

    template <typename T, typename M> void createParamInteger(T object, M &map);
    template <typename T, typename M> void createParamFloat(T object, M &map);
    template <typename M> void createParamFloat(SystemPropertyFloat object, M &map);
    template <typename T, typename M> void createParamString(T object, M &map);
    template <typename T, typename M> void createParamBinary(T object, M &map);
    template <typename T, typename M>
    void createParamMBinary(T object, M &map, const statusRecordMap_t &recordMap, StatusWord word);
    void registerBoardCommands(const CrateLayout &layout);
    // The crate commands that the crate lists and the port knows, when they
    // are turned on (crateCommandParameters.cpp).
    void registerCrateCommands();
    // After a write of a crate command: its trace line, and its record
    // called back to 0 with the alarm of the outcome.
    void finishCrateCommand(const Request &request, epicsUInt32 value, Outcome outcome);
    // What asynReport shows of the crate commands: the commands the crate
    // listed, served or not; empty when they are off.
    std::string crateCommandsReport() const;
    // On a read-only port: true, with the request's error message and a
    // trace line, for every write (readOnlyPort.cpp).
    bool refusesWrite(const Request &request) const;
    void writeScreens(const CrateLayout &layout) const;
    void addPvaGroups() const;
    // The channels' names of a port configured with them, read at once
    // unless the crate cannot be reached.
    void serveChannelNames(bool crateReached);
    void startPolling(const CrateReadings &readings);
    // In poll mode with records: the status summaries of summarySlots_ and
    // of the crate, kept by the poller.  After the poller is made, before
    // its first cycle.
    void startSummaries();
    // Every model object with a parameter, by its address; the writable
    // ones' parameters into writable.
    std::map<const void *, int> objectParameters(std::set<int> &writable) const;
    // Event mode's health, plan, first session and full read, and its part
    // in the reconnections and the log-out.  reachable: start-up reached
    // the crate (else the first reconnection begins the first session).
    void startEvents(int systemType, const std::string &ipAddr, bool reachable);
    // In poll mode the poller's table answers the reads of polled items,
    // through the base's read methods and the getters above.
    bool servedFromLibrary(int function) const;
    // The table that holds the item of list 0; null for any other.
    PolledValues *polledValues(int list, int index) const;
    // What serveWrite keeps of a write the crate took, in the table that
    // holds the item.
    void keepInt32(int index, epicsInt32 value);
    void keepUInt32Digital(int index, epicsUInt32 value);
    void keepFloat64(int index, double value);
    void keepOctet(int index, const std::string &value);
    // While iocInit runs, a value read at start-up answers an item's first
    // read; a write makes it and, for a whole-board command, all stale.
    void forgetStartupValue(int function);

    // Record-name prefix of the ports configured from now on; empty: no records.
    static std::string epicsPrefix;
    // Directory of the crate information files.
    static const std::string crateInfoFilePath;

    const std::string driverName_;
    std::string portName_;
    Crate crate;

    // Model objects by asyn parameter index, one map per kind.
    std::map<int, std::shared_ptr<ISystemPropertyInteger>> systemPropertyIntegerList;
    std::map<int, SystemPropertyString> systemPropertyStringList;
    std::map<int, SystemPropertyFloat> systemPropertyFloatList;
    std::map<int, BoardParameterNumeric> boardParameterNumericList;
    std::map<int, BoardParameterOnOff> boardParameterOnOffList;
    std::map<int, BoardParameterChStatus> boardParameterChStatusList;
    std::map<int, BoardParameterBdStatus> boardParameterBdStatusList;
    std::map<int, ChannelParameterNumeric> channelParameterNumericList;
    std::map<int, ChannelParameterOnOff> channelParameterOnOffList;
    std::map<int, ChannelParameterChStatus> channelParameterChStatusList;
    std::map<int, ChannelParameterBinary> channelParameterBinaryList;
    // Whole-board commands (with records only): Pw, V0Set, I0Set of every
    // channel of a board in one write.
    std::map<int, BoardCommandOnOff> boardCommandOnOffList;
    std::map<int, BoardCommandNumeric> boardCommandNumericList;
    // Crate commands (Kill, ClearAlarm) where the crate lists them and they
    // are turned on.
    std::map<int, CrateCommand> crateCommandList;
    // Whether the crate's command list was read, and what it held beside
    // the commands of crateCommandList.
    bool crateCommandsRead_ = false;
    std::vector<std::string> otherCrateCommands_;
    // The port only watches its crate: every write is refused.
    bool readOnly_ = false;

    // With a prefix set and nothing against it: this port loads records.
    bool loadRecords_ = false;
    std::unique_ptr<RecordGeneration> records_;
    // Where the item behind each parameter name is, for the line of a
    // second item of the same name.
    std::map<std::string, std::string> paramPlaces_;
    ParameterIndex parameterIndex_;

    std::string configurationError_;

    // Seconds between poll cycles; 0: no poll mode, every read goes to the
    // crate.
    double pollPeriod_ = 0;
    std::shared_ptr<Poller> poller_;
    // The local TCP ports of the event server; none: no event mode.
    EventPorts eventPorts_;
    std::shared_ptr<EventMode> events_;
    std::shared_ptr<PortLink> link_;
    // With MorvaneSetChannelNames(1): the channels' names.
    std::shared_ptr<ChannelNames> names_;
    // The port's own parameters (the health records of the poller and the
    // link, the status summaries): they take no client writes.
    std::set<int> healthParameters_;
    // The slots of the boards whose status words are summarized (in poll
    // mode with records).
    std::vector<size_t> summarySlots_;
    // The polled items that can be written: what the crate took of a write
    // is their value until the next read (serveWrite).
    std::set<int> keptWrites_;
    // With the port locked: the whole-board commands wait for the crate's
    // next answer (recoverBoardCommands).
    bool boardCommandsToRecover_ = false;
    std::shared_ptr<StartupValues> startupValues_ = std::make_shared<StartupValues>();
};

#endif  // DRVMORVANE_H
