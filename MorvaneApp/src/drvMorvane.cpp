// drvMorvane.cpp - the asyn port driver of one SYx527 crate, its IOC shell
// commands and their registrar.
#include "drvMorvane.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

// The record loader only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>
#include <iocInit.h>
#include <iocsh.h>

#include "board.h"
#include "channel.h"
#include "common.h"
#include "configurationChecks.h"
#include "crateLayoutModel.h"
#include "crateScreens.h"
#include "discoveryCache.h"
#include "discoveryCacheDirectory.h"
#include "faultSeverity.h"
#include "fileWriting.h"
#include "passwordFile.h"
#include "pollPeriod.h"
#include "poller.h"
#include "portLink.h"
#include "recordTemplates.h"
#include "screenDirectory.h"

#include <epicsExport.h>

namespace {

// Settings of the asyn port.
constexpr int maxAddresses = 3;
constexpr int interfaceMask = asynDrvUserMask | asynInt32Mask | asynUInt32DigitalMask |
                              asynFloat64Mask | asynOctetMask | asynInt16ArrayMask |
                              asynInt32ArrayMask | asynFloat64ArrayMask;
constexpr int interruptMask = asynInt32Mask | asynUInt32DigitalMask | asynFloat64Mask |
                              asynOctetMask | asynInt16ArrayMask | asynInt32ArrayMask;
// ASYN_CANBLOCK gives the port its own thread, in which asyn runs the queued requests: a slow
// crate call holds up that thread and not the thread that scans the records. ASYN_MULTIDEVICE
// makes asyn tell the port's addresses apart, which connect() relies on.
constexpr int asynFlags = ASYN_MULTIDEVICE | ASYN_CANBLOCK;
constexpr int autoConnect = 1;
// Zero for the priority and for the stack size asks asyn for its defaults.
constexpr int priority = 0;
constexpr int stackSize = 0;
// Pins the sums of the asyn constants above, so that adding or dropping an interface, or a change
// of asyn's bit values, stops the build here until the numbers are looked at again.
static_assert(interfaceMask == 0xB7A && interruptMask == 0x378 && asynFlags == 3,
              "asyn port settings");

// Longest text the base class may place for an octet read it serves.
constexpr size_t maxBaseOctetRead = 65536;

// The longest name of the health records of poll mode.
constexpr const char *pollOverrunsRecord = "DRV:POLL_OVERRUNS:Rd";

// Status shown in the error line of a write that the crate refused.
constexpr int refusedWriteStatus = -1;

// The bits of a channel status word, as boards and channels report them.
statusRecordMap_t recordFieldBdParamChStatus = {
    {1, {"_ON", "Ch is on"}},
    {2, {"_RU", "Ch is ramping up"}},
    {4, {"_RD", "Ch is ramping down"}},
    {8, {"_OC", "Ch is in overcurrent"}},
    {16, {"_OV", "Ch is in overvoltage"}},
    {32, {"_UV", "Ch is in undervoltage"}},
    {64, {"_ET", "Ch is in external trip"}},
    {128, {"_MV", "Ch is in max V"}},
    {256, {"_ED", "Ch is in external disable"}},
    {512, {"_IT", "Ch is in internal trip"}},
    {1024, {"_CE", "Ch is in calibration error"}},
    {2048, {"_UN", "Ch is unplugged"}},
};

// A channel's own status word has the board's bits and three more; bit 12
// gets no record.
statusRecordMap_t recordFieldChParamChStatus = [] {
    // Starts from a copy of the board table, so a bit added there reaches the channels too. The
    // board table has to stay above this one: objects of one source file are built in the order of
    // their definitions, and a copy taken earlier would read a map that does not exist yet.
    std::map<int32_t, std::pair<std::string, std::string>> rows(recordFieldBdParamChStatus);
    rows.insert({
        {8192, {"_OVP", "Ch is in OverVoltage Protection"}},
        {16384, {"_PF", "Ch is in Power Fail"}},
        {32768, {"_TE", "Ch is in Temperature Error"}},
    });
    return rows;
}();

statusRecordMap_t recordFieldBdParamBdStatus = {
    {1, {"_PF", "Bd is in power-fail status"}},
    {2, {"_FCE", "Bd has a firmware checksum error"}},
    {4, {"_CEHV", "Bd has calibration error on HV"}},
    {8, {"_CET", "Bd has a calibration error on temp"}},
    {16, {"_UT", "Bd is in under-temperature status"}},
    {32, {"_OT", "Bd is in over-temperature status"}},
};

// The shell hands over a null pointer for a text argument left out, and building a std::string
// from null is undefined. The empty text goes on to the checks, which name the missing argument.
std::string textOrEmpty(const char *text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Throws at the first argument that cannot be used, with the text that ends up in the console
// line. configure() calls it before anything else, so a bad argument costs no login and no crate
// call.
void checkArguments(const std::string &portName, int systemType, const std::string &ipAddr,
                    const std::string &userName)
{
    if (portName.empty()) {
        throw std::runtime_error("The port name must be defined");
    }
    if (userName.empty()) {
        throw std::runtime_error("The user name must be defined");
    }
    if (ipAddr.empty()) {
        throw std::runtime_error("The IP address must be defined");
    }
    in_addr address{};
    // inet_pton() takes dotted-decimal IPv4 and nothing else, so a host name ends here as an
    // invalid address. The converted address itself is not used further.
    if (inet_pton(AF_INET, ipAddr.c_str(), &address) != 1) {
        throw std::runtime_error("Invalid IP address");
    }
    // SY1527, SY2527, SY4527 and SY5527; a negative number is out as well.
    if (static_cast<unsigned>(systemType) > 3) {
        throw std::runtime_error("Unsupported system type. Only supported types are SYx527 (0-3)");
    }
}

// Writes text to a new or emptied regular file at path, never through a
// symbolic link and never blocking in open() (a FIFO there would wait for a
// reader for good).  Returns the system's reason on failure, an empty text
// on success.
std::string writeFile(const std::string &path, const std::string &text)
{
    // O_TRUNC is left out on purpose of the order below: the file is emptied by ftruncate() after
    // fstat() has shown that it is a regular one, so that something else at this path is not
    // touched.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        return systemReason(errno);
    }
    // The check is made on the open descriptor and not on the path, so what is checked is the very
    // file that is written, even if the path is changed meanwhile.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        // errno is kept before close(), which may overwrite it and so hide the real reason.
        const int reason = errno;
        close(fd);
        return systemReason(reason);
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return "not a regular file";
    }
    if (ftruncate(fd, 0) != 0) {
        const int reason = errno;
        close(fd);
        return systemReason(reason);
    }
    const std::string reason = writeAll(fd, text);
    if (!reason.empty()) {
        close(fd);
        return reason;
    }
    // Some file systems report a failed write only at close(), so its result counts as a failure
    // of the whole write. The descriptor is not closed a second time after that.
    if (close(fd) != 0) {
        return systemReason(errno);
    }
    return {};
}

// The mode texts are compared exactly: anything but RW, RO and WO is neither readable nor
// writable, and such an item gets a parameter but no records and no place in the poll plan.
bool readable(const std::string &mode)
{
    return mode == "RW" || mode == "RO";
}

bool writable(const std::string &mode)
{
    return mode == "RW" || mode == "WO";
}

// A limit as the macro text shows it: the stream's default number format.
std::string limitText(float limit)
{
    // The default format has six significant digits. The limit 0.1f is 0.100000001490116 as a
    // double and comes out as 0.1; 1234567 comes out as 1.23457e+06.
    std::ostringstream text;
    text << static_cast<double>(limit);
    return text.str();
}

// The loader reports its own errors; a record it cannot make costs only
// that record.
void loadRecord(const char *recordType, const std::string &macros)
{
    (void)dbLoadRecords(templateFile(recordType).c_str(), macros.c_str());
}

// The records of an item other than a status word, by its mode text: the
// input record gets the base part and the input part; the output record's
// text goes on from there with the output part, so that for a read-write
// item its last R (the output name) is the one the loader takes.
void loadItemRecords(const std::string &mode, std::string macros, const std::string &inputPart,
                     const char *inputType, const std::string &outputPart, const char *outputType)
{
    // macros is this function's own copy and grows from step to step. For a read-write item the
    // output's text therefore still holds the input part, its SCAN included, while a write-only
    // item's text has just the base and the output part.
    if (readable(mode)) {
        macros += inputPart;
        loadRecord(inputType, macros);
    }
    if (writable(mode)) {
        macros += outputPart;
        loadRecord(outputType, macros);
    }
}

// The length counts towards the longest record name. It is 3 for the board's table of channel
// bits, 4 for the channel's own table because of _OVP, and 5 for the board status table because of
// _CEHV. An empty table gives 0.
size_t longestSuffix(const statusRecordMap_t &recordMap)
{
    size_t longest = 0;
    for (const auto &row : recordMap) {
        longest = std::max(longest, row.second.first.size());
    }
    return longest;
}

// The crate's value of a float parameter is a 32-bit float: a value that is
// not finite or beyond its range is never sent.
void checkCrateFloat(double value)
{
    // The finite test comes first and takes NaN, for which the comparison with FLT_MAX would be
    // false. 1e39 is finite as a double and stops at the second test. The exception is caught in
    // serve(), which turns it into a failed write.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        throw std::runtime_error("value not sent: not a finite 32-bit float");
    }
}

// Calls action on the object that map holds under function; false if none.
template <typename M, typename A> bool callObject(const M &map, int function, A &&action)
{
    // The result tells whether an object was found, not whether its call went well: a failed crate
    // call leaves as an exception and passes through to serve(). This lets the callers chain the
    // maps with || and stop at the first hit.
    const auto entry = map.find(function);
    if (entry == map.end()) {
        return false;
    }
    action(*entry->second);
    return true;
}

}  // namespace

// The five conversions take the driver, port, method, function number and parameter name, in the
// order in which TRACE_REQUEST passes them; a change here needs the same change there. The prefix
// is joined to the format as a neighbouring literal, so the format must be a literal too, followed
// by at least one value.
#define TRACE_PREFIX "Driver '%s', Port '%s', Method '%s', Function number '%d', parameter '%s' : "

// One trace line of a request, after the driver, port, method and parameter.
#define TRACE_REQUEST(request, mask, format, ...)                                           \
    asynPrint((request).pasynUser, (mask), TRACE_PREFIX format, driverName_.c_str(),        \
              portName_.c_str(), (request).method, (request).function, (request).paramName, \
              __VA_ARGS__)

// Shared by all ports and read while a port is being configured, so each port gets the prefix that
// was set last before its own MorvaneConfig. A later change does not touch the records already
// loaded.
std::string Morvane::epicsPrefix;
// Maps a prefix to the port whose records use it. configure() enters a prefix before it loads the
// first record, and recordsRefusal() looks here, so that two ports cannot load records of the same
// names.
std::map<std::string, std::string> Morvane::prefixesInUse;
const std::string Morvane::crateInfoFilePath = "/tmp/";

Morvane::Morvane(const std::string &portName, int systemType, const std::string &ipAddr,
                 const std::string &userName, const std::string &password)
    : asynPortDriver(portName.c_str(), maxAddresses, interfaceMask, interruptMask, asynFlags,
                     autoConnect, priority, stackSize),
      driverName_("Morvane"), portName_(portName)
{
    // The base class has registered the port with asyn by the time this body runs, and asyn keeps
    // pointers to this object. An exception that left the constructor would destroy the object
    // under them, so the error is kept as text instead and MorvaneConfig() prints it.
    try {
        configure(systemType, ipAddr, userName, password);
    } catch (const std::exception &e) {
        // asyn keeps the port and this object: leave nothing a request could
        // reach but the base class.
        systemPropertyIntegerList.clear();
        systemPropertyStringList.clear();
        systemPropertyFloatList.clear();
        boardParameterNumericList.clear();
        boardParameterOnOffList.clear();
        boardParameterChStatusList.clear();
        boardParameterBdStatusList.clear();
        channelParameterNumericList.clear();
        channelParameterOnOffList.clear();
        channelParameterChStatusList.clear();
        channelParameterBinaryList.clear();
        boardCommandOnOffList.clear();
        boardCommandNumericList.clear();
        // With link_ empty, serve() refuses nothing and finds no object in the cleared maps, so a
        // request to this port ends in the base class. linkUp() and reconnects() have answers for
        // the empty pointer as well.
        link_.reset();
        crate.reset();
        configurationError_ = e.what();
    }
}

Morvane::~Morvane() = default;

// asyn calls this to connect the port or an address (at once after a loss,
// then every 20 s): it only tells the link watch's state and never logs in.
// The link is the port's: an address always connects, so that none is left
// disconnected (for asyn's next try, 20 s on) when the link is back.
asynStatus Morvane::connect(asynUser *pasynUser)
{
    // asyn gives -1 for a user of the port itself and the address number otherwise, so the link
    // test below applies to the port alone. Returning asynError there leaves the port disconnected
    // until asyn asks again.
    int address = -1;
    pasynManager->getAddr(pasynUser, &address);
    if (address < 0 && link_ && !link_->connectable()) {
        epicsSnprintf(pasynUser->errorMessage, pasynUser->errorMessageSize,
                      "the link to the crate is down");
        return asynError;
    }
    return asynPortDriver::connect(pasynUser);
}

// Enters every new name in parameterIndex_ as well, which is where findParam() looks. A parameter
// made past this method would exist in asyn but not be found by name; after a failed creation
// nothing is entered, so the index stays in step with asyn.
asynStatus Morvane::createParam(const char *name, asynParamType type, int *index)
{
    const asynStatus status = asynPortDriver::createParam(name, type, index);
    if (status == asynSuccess) {
        parameterIndex_.add(name, *index);
    }
    return status;
}

asynStatus Morvane::findParam(int list, const char *name, int *index)
{
    // The list is checked for its range and plays no further part: one index answers for the name
    // at each address of the port. An unknown name gives the index -1 and asynParamNotFound, which
    // addParam() takes as the sign that the name is free.
    if (list < 0 || list >= maxAddr) {
        *index = -1;
        return asynParamBadIndex;
    }
    const std::optional<int> found = parameterIndex_.find(name);
    *index = found.value_or(-1);
    return found ? asynSuccess : asynParamNotFound;
}

bool Morvane::linkUp() const
{
    // Without a link object, during the first steps of the configuration or after it has failed,
    // the link counts as up, so that callers do not wait for a recovery that nobody is working on.
    return !link_ || link_->watch().up();
}

void Morvane::logOut()
{
    if (link_) {
        link_->logOut();
    }
}

int Morvane::reconnects() const
{
    return link_ ? link_->watch().reconnects() : 0;
}

const std::string &Morvane::getConfigurationError() const
{
    return configurationError_;
}

// Runs in the constructor, and its order matters: reach the crate, read and report it, decide
// about the records, create the parameters, then make the link and start the polling. Each step
// uses what the ones before it left in the members. An exception from any step ends in the
// constructor's handler, which undoes the port's lists.
void Morvane::configure(int systemType, const std::string &ipAddr, const std::string &userName,
                        const std::string &password)
{
    checkArguments(portName_, systemType, ipAddr, userName);
    // Taken once, so that a later poll period command does not change this port. It has to be set
    // before the parameters are registered, because inputScan(), readbackPart() and
    // longestRecordName() choose by it.
    pollPeriod_ = pollPeriod();
    std::optional<DiscoveryCache> cache;
    if (!discoveryCacheDirectory().empty()) {
        cache.emplace(discoveryCacheDirectory(), portName_);
    }
    // A crate that cannot be reached, of which the cache knows the whole
    // shape, gives a port that starts disconnected.
    std::string unreachable;
    try {
        crate = ICrate::create(systemType, ipAddr, userName, password,
                               cache ? cache->options() : DiscoveryOptions());
    } catch (const WrapperError &e) {
        // The fallback needs all three: a cache, a shape in it, and an error that speaks of the
        // link. Any other error, and a lost link without a known shape, goes on to the constructor
        // and ends the configuration.
        if (!cache || cache->shape() == nullptr || !isLinkResult(e.result())) {
            throw;
        }
        unreachable = e.what();
        printConsole("MorvaneConfig: port '" + portName_ + "': the crate cannot be reached (" +
                     unreachable + "); the port is built from the discovery cache '" +
                     cache->path() + "' and starts disconnected\n");
        crate = ICrate::createFromShape(*cache->shape());
    }
    // The cache is brought up to date from a crate that was really reached. One built from the
    // cached shape would add nothing new.
    if (cache && unreachable.empty()) {
        cache->update(*crate);
    }

    std::ostringstream crateMap;
    crateMap << std::endl;
    crate->printCrateMap(crateMap);
    crateMap << std::endl;
    printConsole(crateMap.str());

    const std::string infoFile =
        crateInfoFilePath + driverName_ + "_" + portName_ + "_crateInfo.txt";
    // One set of readings serves both the crate report and the start-up values, so the crate is
    // not asked twice for them. For an unreachable crate the set is empty, and keepStartupValues()
    // then finds nothing to keep.
    const CrateReadings readings =
        unreachable.empty() ? CrateReadings::read(*crate) : CrateReadings();
    if (unreachable.empty()) {
        dumpCrateInfo(infoFile, readings);
    } else {
        printConsole("Dumping crate information on '" + infoFile +
                     "'... not written: the crate cannot be reached\n");
    }

    if (epicsPrefix.empty()) {
        printConsole("Autogeneration of PVs is disabled.\n");
    } else if (const std::string refusal = recordsRefusal(); !refusal.empty()) {
        // A refusal costs the records and not the port: the parameters are still created below,
        // and clients can reach them through asyn.
        printConsoleError("MorvaneConfig: port '" + portName_ + "': no records loaded: " + refusal);
    } else {
        // Must be set before registerParameters(): the methods that create the parameters load
        // each item's records on the way, and registerBoardCommands() creates nothing without it.
        loadRecords_ = true;
        prefixesInUse.insert({epicsPrefix, portName_});
        printConsole("Autogeneration of PVs is enabled with prefix '" + epicsPrefix + "'\n");
    }
    registerParameters();
    // Made after the items' parameters, and before startPolling(), which hands the link's watch to
    // the poller. The login data go along, since the link is what logs in again after a loss.
    link_ = std::make_shared<PortLink>(*this, portName_, crate,
                                       CrateLogin{systemType, ipAddr, userName, password});
    // Enters the link's own parameters among those that writeStatus() shields, so that a client
    // cannot overwrite what the driver reports about itself.
    for (const int index : link_->parameters()) {
        healthParameters_.insert(index);
    }
    if (loadRecords_) {
        link_->loadRecords(epicsPrefix);
    }
    // Tells the watch of the loss before the link starts, so the port begins as disconnected with
    // the reason of the failed login and not as a working one.
    if (!unreachable.empty()) {
        link_->watch().startLost("at start-up: " + unreachable);
    }
    if (pollPeriod_ > 0) {
        startPolling();
        // The poller exists from startPolling() on, so the callback may use it. It has to be in
        // place before link_->start(), or a loss right after the start would leave the polled
        // values looking good.
        link_->onLost([this] { poller_->markAllFailed(); });
    } else {
        keepStartupValues(readings);
    }
    // Started after the parameters, the poll plan and the callback are complete, since from here
    // on the link may work on them by itself.
    link_->start();
    writeScreens();
}

// The health parameters and records, the poll plan of every readable item
// with a parameter, and the first cycle.
void Morvane::startPolling()
{
    // createParam() fills in the three indices, and the poller gets them with this structure to
    // know where to put its figures. They are entered in healthParameters_ as well, which makes
    // writes to them fail.
    PollHealth health{};
    (void)createParam("DRV_POLL_CYCLE", asynParamFloat64, &health.cycleSeconds);
    (void)createParam("DRV_POLL_OVERRUNS", asynParamInt32, &health.overruns);
    (void)createParam("DRV_POLL_FAILED", asynParamInt32, &health.failedCalls);
    healthParameters_.insert({health.cycleSeconds, health.overruns, health.failedCalls});
    if (loadRecords_) {
        // The macros that the three records share. They scan on I/O Intr, so they process when the
        // poller publishes new figures and need no scan period of their own.
        const std::string base = "P=" + epicsPrefix + ",PORT=" + portName_ + ",SCAN=I/O Intr";
        loadRecord("ai", base + ",PARAM=DRV_POLL_CYCLE,R=DRV:POLL_CYCLE:Rd,EGU=s,PREC=4,"
                                "DESC=Duration of the last poll cycle");
        loadRecord("longin", base + ",PARAM=DRV_POLL_OVERRUNS,R=" + pollOverrunsRecord +
                                 ",DESC=Poll cycles longer than the period");
        loadRecord("longin", base + ",PARAM=DRV_POLL_FAILED,R=DRV:POLL_FAILED:Rd,"
                                    "DESC=Failed calls of the last poll cycle");
    }
    // The plan tells the poller what to read and under which index and asyn type to store it.
    // Channel and board parameters are entered by slot and name; system properties are entered as
    // a function that fetches one value. Write-only items are left out, so servedFromLibrary() is
    // false for them.
    PollPlan plan;
    const auto addChannels = [&plan](const auto &map, PolledType type) {
        for (const auto &[index, object] : map) {
            if (readable(object->getMode())) {
                plan.addChannelParameter(object->getSlot(), object->getParam(),
                                         object->getChannel(), index, type);
            }
        }
    };
    addChannels(channelParameterNumericList, PolledType::float64);
    addChannels(channelParameterOnOffList, PolledType::uint32Digital);
    addChannels(channelParameterChStatusList, PolledType::uint32Digital);
    addChannels(channelParameterBinaryList, PolledType::int32);
    const auto addBoards = [&plan](const auto &map, PolledType type) {
        for (const auto &[index, object] : map) {
            if (readable(object->getMode())) {
                plan.addBoardParameter(object->getSlot(), object->getParam(), index, type);
            }
        }
    };
    addBoards(boardParameterNumericList, PolledType::float64);
    addBoards(boardParameterOnOffList, PolledType::uint32Digital);
    addBoards(boardParameterChStatusList, PolledType::uint32Digital);
    addBoards(boardParameterBdStatusList, PolledType::uint32Digital);
    // Each property becomes a small function that reads its object and stores the value with the
    // setter given as store. The maps differ in value type, so the setter is passed in and the
    // rest is shared.
    const auto addProperties = [this, &plan](const auto &map, auto store) {
        for (const auto &[index, object] : map) {
            if (readable(object->getMode())) {
                // index and object are captured through copies of their own because C++17 does not
                // allow a lambda to capture a structured binding directly. The copies also keep
                // the function independent of the map it came from.
                plan.addSystemProperty(index, [this, store, index = index, object = object] {
                    (this->*store)(index, object->getVal());
                });
            }
        }
    };
    // The setters are overloaded in the base class, with and without a list number. The cast picks
    // the one with two arguments, which stores at address 0.
    addProperties(systemPropertyIntegerList, static_cast<asynStatus (asynPortDriver::*)(int, int)>(
                                                 &asynPortDriver::setIntegerParam));
    addProperties(systemPropertyFloatList, static_cast<asynStatus (asynPortDriver::*)(int, double)>(
                                               &asynPortDriver::setDoubleParam));
    addProperties(systemPropertyStringList,
                  static_cast<asynStatus (asynPortDriver::*)(int, const std::string &)>(
                      &asynPortDriver::setStringParam));
    // The plan is moved into the poller and is not usable here afterwards. The poller is shared,
    // because registerPoller() gets it too.
    poller_ =
        std::make_shared<Poller>(*this, crate->getHandle(), pollPeriod_, std::move(plan), health);
    // The watch has to be known before the first cycle, so that this cycle already has the link's
    // state at hand.
    poller_->watchLink(&link_->watch());
    // One cycle runs at once, in the thread of the configuration, so the polled parameters have
    // been through a cycle before the poller is registered.
    poller_->runCycle();
    registerPoller(portName_, poller_);
    printConsole("Poll mode: every " + limitText(static_cast<float>(pollPeriod_)) + " s\n");
}

// True means that the poller keeps this parameter's value in the base class's parameter library.
// The read methods then skip the crate and let the base class answer. Without poll mode there is
// no poller and each read takes another way.
bool Morvane::servedFromLibrary(int function) const
{
    return poller_ != nullptr && poller_->polls(function);
}

// The type of value picks the overload, and with it the type in which the kept word is taken:
// float for readFloat64, uint32_t for readUInt32Digital, int32_t for readInt32. When nothing is
// kept, value stays untouched and the caller goes on to the crate.
bool Morvane::servedFromStartup(const Request &request, epicsFloat64 *value)
{
    const std::optional<float> kept = startupValues_->take<float>(request.function);
    if (kept) {
        *value = static_cast<epicsFloat64>(*kept);
    }
    return kept.has_value();
}

bool Morvane::servedFromStartup(const Request &request, epicsUInt32 *value)
{
    const std::optional<uint32_t> kept = startupValues_->take<uint32_t>(request.function);
    if (kept) {
        *value = *kept;
    }
    return kept.has_value();
}

bool Morvane::servedFromStartup(const Request &request, epicsInt32 *value)
{
    const std::optional<int32_t> kept = startupValues_->take<int32_t>(request.function);
    if (kept) {
        *value = *kept;
    }
    return kept.has_value();
}

// Called before each write, because a kept value would be out of date after it. A whole-board
// command can change parameters under many other indices, so it drops all kept values; any other
// write drops its own. It happens before the outcome is known, so a failed write costs one more
// read and no wrong value.
void Morvane::forgetStartupValue(int function)
{
    if (boardCommandOnOffList.count(function) != 0 ||
        boardCommandNumericList.count(function) != 0) {
        startupValues_->clear();
    } else {
        startupValues_->forget(function);
    }
}

// In poll mode the input records wait for the poller's callback; without it they ask the crate
// themselves once a second. The text goes into the SCAN macro, so it must be one of the menu
// choices of EPICS.
std::string Morvane::inputScan() const
{
    return pollPeriod_ > 0 ? "I/O Intr" : "1 second";
}

// Only a polled item's output follows the crate: a write-only one is never read.
std::string Morvane::readbackPart(const std::string &mode) const
{
    return pollPeriod_ > 0 && readable(mode) ? ",READBACK=1" : "";
}

// The operator screens, when a screen directory is set; a failure is said in
// one line and costs nothing else.
void Morvane::writeScreens() const
{
    const std::string &directory = screenDirectory();
    if (directory.empty()) {
        return;
    }
    printConsole("Writing the screens of port '" + portName_ + "' into '" + directory + "'... ");
    // The screens show records by their names, so without loaded records there is nothing to show
    // and the command reports that as the problem. An empty text from the writer means success.
    const std::string problem =
        loadRecords_ ? writeCrateScreens(layoutOf(*crate), epicsPrefix, portName_, directory)
                     : "no records were loaded";
    printConsole(problem.empty() ? "Done\n" : "Failed: " + problem + "\n");
}

// Why the records of this crate cannot be loaded with the prefix set; empty
// when they can.
std::string Morvane::recordsRefusal() const
{
    // The checks run from the cheapest to the one that searches the file system, and the first
    // that fails gives the reason. They all come before the first record is loaded, so a port gets
    // either all its records or none on these grounds.
    const auto user = prefixesInUse.find(epicsPrefix);
    if (user != prefixesInUse.end()) {
        return "the prefix '" + epicsPrefix + "' is already used by the records of port '" +
               user->second + "'";
    }
    const size_t longest = longestRecordName();
    if (epicsPrefix.size() + longest > maxRecordNameLength) {
        // With a limit of 60 and a longest name of 45, a prefix of 16 makes 61 and is refused, and
        // the text allows 15. The std::min keeps the unsigned subtraction from wrapping round: a
        // longest name of 70 gives 0 characters and not a huge number.
        return "its longest record name would have " +
               std::to_string(epicsPrefix.size() + longest) + " characters, more than the " +
               std::to_string(maxRecordNameLength) + " EPICS allows; the prefix may have at most " +
               std::to_string(maxRecordNameLength - std::min(longest, maxRecordNameLength)) +
               " characters for this crate";
    }
    const TemplateSearch templates = findRecordTemplates();
    if (!templates.allFound) {
        return "the record templates were not found in " + templates.searched;
    }
    return {};
}

// The longest record name, without the prefix, that the crate's items get.
size_t Morvane::longestRecordName() const
{
    // Input names end in :Rd and output names in :St, which are equally long, so one length does
    // for both.
    static const size_t ioSuffix = std::string(":Rd").size();
    size_t longest = 0;
    // Counts an item only if its mode gives it a record. The suffix is passed in because the
    // records of a status word carry the text of their bit as well.
    const auto note = [&longest](const auto &objects, size_t suffix) {
        for (const auto &object : objects) {
            const std::string mode = object->getMode();
            if (readable(mode) || writable(mode)) {
                longest = std::max(longest, object->getEpicsRecordName().size() + suffix);
            }
        }
    };
    // The poll records have fixed names, and this one is the longest with 20 characters, against
    // 17 for the cycle and 18 for the failed calls. A new poll record with a longer name has to be
    // considered here.
    if (pollPeriod_ > 0) {
        longest = std::max(longest, std::string(pollOverrunsRecord).size());
    }
    for (const char *health :
         {PortLink::connectedRecord, PortLink::linkErrorRecord, PortLink::reconnectsRecord}) {
        longest = std::max(longest, std::string(health).size());
    }
    note(crate->getSystemPropertyIntegers(), ioSuffix);
    note(crate->getSystemPropertyFloats(), ioSuffix);
    note(crate->getSystemPropertyStrings(), ioSuffix);
    for (const Board &board : crate->getBoards()) {
        note(board->getBoardParameterNumerics(), ioSuffix);
        note(board->getBoardParameterOnOffs(), ioSuffix);
        // A status word has one record per bit. The board's channel bits add 3 characters and :Rd
        // another 3, so the name grows by 6; for the board status it is 5 and 3, so 8.
        note(board->getBoardParameterChStatuses(),
             longestSuffix(recordFieldBdParamChStatus) + ioSuffix);
        note(board->getBoardParameterBdStatuses(),
             longestSuffix(recordFieldBdParamBdStatus) + ioSuffix);
        for (const Channel &channel : board->getChannels()) {
            note(channel->getChannelParameterNumerics(), ioSuffix);
            note(channel->getChannelParameterOnOffs(), ioSuffix);
            note(channel->getChannelParameterChStatuses(),
                 longestSuffix(recordFieldChParamChStatus) + ioSuffix);
            note(channel->getChannelParameterBinaries(), ioSuffix);
        }
    }
    return longest;
}

// The crate report reads values from the crate: a failed read still leaves
// the lines before it in the file, and its error ends the configuration.  A
// file that cannot be written is reported and is no failure.
void Morvane::dumpCrateInfo(const std::string &infoFileName, const CrateReadings &readings) const
{
    printConsole("Dumping crate information on '" + infoFileName + "'... ");
    std::ostringstream infoFile;
    std::exception_ptr reportError;
    // The text is collected in memory first, so an exception from a crate read leaves the finished
    // lines in infoFile. It is kept and thrown again at the end, after those lines have gone to
    // the file.
    try {
        crate->printInfo(infoFile, readings);
    } catch (...) {
        reportError = std::current_exception();
    }
    // The port name is part of the file name: a '/' in it would put the file
    // below a directory that anyone may make in /tmp and link elsewhere.
    const std::string writeError = portName_.find('/') == std::string::npos
                                       ? writeFile(infoFileName, infoFile.str())
                                       : "the port name holds a '/'";
    // The console line was left open by the text before it, and each of the three branches ends
    // it. A write error is told even when the report failed too; the report's own error gets no
    // text here, since it is thrown again below and shown by MorvaneConfig().
    if (!writeError.empty()) {
        printConsole("Failed to write '" + infoFileName + "': " + writeError + "\n");
    } else if (!reportError) {
        printConsole("Done\n");
    } else {
        printConsole("\n");
    }
    if (reportError) {
        std::rethrow_exception(reportError);
    }
}

// Walks the crate from the system properties over the boards to their channels and creates one
// parameter per item. The order decides two things: the index each parameter gets, and which of
// two items with the same compacted name keeps it.
void Morvane::registerParameters()
{
    for (const auto &property : crate->getSystemPropertyIntegers()) {
        createParamInteger(property, systemPropertyIntegerList);
    }
    for (const auto &property : crate->getSystemPropertyFloats()) {
        createParamFloat(property, systemPropertyFloatList);
    }
    for (const auto &property : crate->getSystemPropertyStrings()) {
        createParamString(property, systemPropertyStringList);
    }
    for (const Board &board : crate->getBoards()) {
        for (const auto &parameter : board->getBoardParameterNumerics()) {
            createParamFloat(parameter, boardParameterNumericList);
        }
        for (const auto &parameter : board->getBoardParameterOnOffs()) {
            createParamBinary(parameter, boardParameterOnOffList);
        }
        for (const auto &parameter : board->getBoardParameterChStatuses()) {
            // The board's word of channel bits and the channel's own word use different tables and
            // different StatusWord values: the table gives the records, the StatusWord the alarm
            // severity of each bit.
            createParamMBinary(parameter, boardParameterChStatusList, recordFieldBdParamChStatus,
                               StatusWord::boardChannelStatus);
        }
        for (const auto &parameter : board->getBoardParameterBdStatuses()) {
            createParamMBinary(parameter, boardParameterBdStatusList, recordFieldBdParamBdStatus,
                               StatusWord::boardStatus);
        }
        for (const Channel &channel : board->getChannels()) {
            for (const auto &parameter : channel->getChannelParameterNumerics()) {
                createParamFloat(parameter, channelParameterNumericList);
            }
            for (const auto &parameter : channel->getChannelParameterOnOffs()) {
                createParamBinary(parameter, channelParameterOnOffList);
            }
            for (const auto &parameter : channel->getChannelParameterChStatuses()) {
                createParamMBinary(parameter, channelParameterChStatusList,
                                   recordFieldChParamChStatus, StatusWord::channelStatus);
            }
            for (const auto &parameter : channel->getChannelParameterBinaries()) {
                createParamInteger(parameter, channelParameterBinaryList);
            }
        }
    }
    // Comes last, so that a command whose name is already taken by an item of the crate gives way
    // in addParam(), and the item keeps its parameter.
    registerBoardCommands();
}

namespace {

// The mode code of an item that can be both read and written, as getModeCode() returns it.
constexpr uint32_t readWriteMode = 2;

enum class Level { board, channel };

// Enters the start-up word of each read-write item of one map under its parameter index. The level
// is a template argument because board and channel objects are looked up in different ways.
template <Level level, typename M>
void keepWritable(const M &map, const CrateReadings &readings, StartupValues &values)
{
    for (const auto &[index, object] : map) {
        if (object->getModeCode() != readWriteMode) {
            continue;
        }
        // Stands in the channel's place for a parameter of the board itself, since the readings
        // are kept by slot, channel and name.
        size_t channel = CrateReadings::boardLevel;
        // Compiled for the channel level alone, so the board objects do not need a getChannel()
        // for this template to build.
        if constexpr (level == Level::channel) {
            channel = object->getChannel();
        }
        // An item that was not read is passed over, and its first read then goes to the crate. The
        // word is entered as raw 32 bits for every kind of item, floats included; the type comes
        // in when servedFromStartup() takes it out.
        if (const auto word =
                readings.find<uint32_t>(object->getSlot(), channel, object->getParam())) {
            values.add(index, *word);
        }
    }
}

}  // namespace

// Runs only without poll mode. The five maps hold the settings an output record may ask for at its
// initialization, which then costs no crate call. Status words and system properties are not among
// them, so their reads go to the crate from the start.
void Morvane::keepStartupValues(const CrateReadings &readings)
{
    keepWritable<Level::board>(boardParameterNumericList, readings, *startupValues_);
    keepWritable<Level::board>(boardParameterOnOffList, readings, *startupValues_);
    keepWritable<Level::channel>(channelParameterNumericList, readings, *startupValues_);
    keepWritable<Level::channel>(channelParameterOnOffList, readings, *startupValues_);
    keepWritable<Level::channel>(channelParameterBinaryList, readings, *startupValues_);
    // Hands over a shared pointer, so the values stay alive for as long as either side needs them.
    serveDuringIocInit(startupValues_);
}

// Whole-board commands come with the records: they are there for the
// operator's screens and the records that switch a whole board.
void Morvane::registerBoardCommands()
{
    if (!loadRecords_) {
        return;
    }
    for (const BoardLayout &board : layoutOf(*crate).boards) {
        // The command objects are made like the crate's own items, with names, texts and setters,
        // so the same create methods and the same write path serve them. Their maps are searched
        // last by the write calls.
        const BoardCommands commands = makeBoardCommands(crate->getHandle(), board);
        for (const auto &command : commands.onOffs) {
            createParamBinary(command, boardCommandOnOffList);
        }
        for (const auto &command : commands.numerics) {
            createParamFloat(command, boardCommandNumericList);
        }
    }
}

// Creates the parameter and enters the object under its index.  Two items
// whose names are the same once compacted ("Fan Speed", "FanSpeed"): the
// first keeps the name, the second gets neither parameter nor records, and
// a console line names both.  The templates below copy an object's record
// texts only when there are records to load.
template <typename T, typename M>
bool Morvane::addParam(const std::string &paramName, asynParamType type, const T &object, M &map)
{
    int index = -1;
    // A name that is already known must not be created again: two objects would share one index,
    // and requests for the second would reach the first. The false result also tells the caller to
    // load no records.
    if (findParam(paramName.c_str(), &index) == asynSuccess) {
        printConsoleError("MorvaneConfig: port '" + portName_ + "': " + object->getPlace() +
                          " is named " + paramName + " like " + paramPlaces_[paramName] +
                          "; it gets no parameter and no record");
        return false;
    }
    (void)createParam(paramName.c_str(), type, &index);
    // Remembers where the name was first used, for the console line about a later item with the
    // same name.
    paramPlaces_[paramName] = object->getPlace();
    map.insert({index, object});
    return true;
}

// The part that ties a record to its parameter: prefix, port and parameter name. The record's own
// name, macro R, is left to the callers, because it differs between input and output.
std::string Morvane::linkMacros(const std::string &paramName) const
{
    return "P=" + epicsPrefix + ",PORT=" + portName_ + ",PARAM=" + paramName;
}

template <typename T, typename M> void Morvane::createParamInteger(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    // The parameter is created in any case; the second half of the condition ends the method when
    // there are no records to load. The other create methods follow the same pattern.
    if (!addParam(paramName, asynParamInt32, object, map) || !loadRecords_) {
        return;
    }
    const std::string recordName = object->getEpicsRecordName();
    const std::string desc = object->getEpicsDesc();
    const std::string mode = object->getMode();
    // With prefix HV:, port P1, parameter X, record A and description d, a read-write item without
    // poll mode gives the input P=HV:,PORT=P1,PARAM=X,DESC=d,R=A:Rd,SCAN=1 second. The output's
    // text is the same with ,R=A:St added, and the later R is the one that counts.
    loadItemRecords(mode, linkMacros(paramName) + ",DESC=" + desc,
                    ",R=" + recordName + ":Rd,SCAN=" + inputScan(), "longin",
                    ",R=" + recordName + ":St" + readbackPart(mode), "longout");
}

void Morvane::loadFloatRecords(const std::string &paramName, const std::string &recordName,
                               const std::string &desc, const std::string &mode,
                               const std::string &egu, const std::string &min,
                               const std::string &max) const
{
    // LOPR and HOPR are in the base part and reach both records as display limits. DRVL and DRVH
    // are in the output part, since they clamp what an operator may write.
    loadItemRecords(
        mode,
        linkMacros(paramName) + ",DESC=" + desc + ",EGU=" + egu + ",LOPR=" + min + ",HOPR=" + max,
        ",SCAN=" + inputScan() + ",R=" + recordName + ":Rd", "ai",
        ",DRVL=" + min + ",DRVH=" + max + ",R=" + recordName + ":St" + readbackPart(mode), "ao");
}

// Numeric board and channel parameters, with their units and limits.
template <typename T, typename M> void Morvane::createParamFloat(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamFloat64, object, map) || !loadRecords_) {
        return;
    }
    const std::string recordName = object->getEpicsRecordName();
    const std::string desc = object->getEpicsDesc();
    const std::string mode = object->getMode();
    const std::string egu = object->getUnits();
    // The limits come as 32-bit floats and are turned into text by limitText(), so the records
    // show them with at most six significant digits.
    const float min = object->getMinVal();
    const float max = object->getMaxVal();
    loadFloatRecords(paramName, recordName, desc, mode, egu, limitText(min), limitText(max));
}

// Float system properties have no units or limits.
template <typename M> void Morvane::createParamFloat(SystemPropertyFloat object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamFloat64, object, map) || !loadRecords_) {
        return;
    }
    const std::string recordName = object->getEpicsRecordName();
    const std::string desc = object->getEpicsDesc();
    const std::string mode = object->getMode();
    // The empty texts still define the macros, as in EGU=,LOPR=, so the templates find them set to
    // nothing and not undefined.
    loadFloatRecords(paramName, recordName, desc, mode, "", "", "");
}

template <typename T, typename M> void Morvane::createParamString(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamOctet, object, map) || !loadRecords_) {
        return;
    }
    const std::string recordName = object->getEpicsRecordName();
    const std::string desc = object->getEpicsDesc();
    const std::string mode = object->getMode();
    loadItemRecords(mode, linkMacros(paramName) + ",DESC=" + desc + ",NELM=4096",
                    ",R=" + recordName + ":Rd,SCAN=" + inputScan(), "stringin",
                    ",R=" + recordName + ":St" + readbackPart(mode), "stringout");
}

template <typename T, typename M> void Morvane::createParamBinary(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamUInt32Digital, object, map) || !loadRecords_) {
        return;
    }
    const std::string recordName = object->getEpicsRecordName();
    const std::string desc = object->getEpicsDesc();
    const std::string mode = object->getMode();
    const std::string onLabel = object->getOnState();
    const std::string offLabel = object->getOffState();
    // The object's state texts become the labels of the record, off for 0 and on for 1. MASK=1
    // ties the record to bit 0, the one bit that an on/off parameter uses.
    loadItemRecords(mode,
                    linkMacros(paramName) + ",DESC=" + desc + ",ZNAM=" + offLabel +
                        ",ONAM=" + onLabel + ",MASK=1",
                    ",SCAN=" + inputScan() + ",R=" + recordName + ":Rd", "bi",
                    ",R=" + recordName + ":St" + readbackPart(mode), "bo");
}

// A status word is one parameter; each bit of its table gets its own records.
template <typename T, typename M>
void Morvane::createParamMBinary(T object, M &map, const statusRecordMap_t &recordMap,
                                 StatusWord word)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamUInt32Digital, object, map) || !loadRecords_) {
        return;
    }
    const std::string recordName = object->getEpicsRecordName();
    const std::string mode = object->getMode();
    // All records of the word read the same parameter and differ in MASK. Each bit is an Off/On
    // record of its own.
    const std::string statusBase = linkMacros(paramName) + ",ZNAM=Off,ONAM=On";
    // A fault bit's input record raises its alarm while the bit is set.
    const auto severity = [word](int32_t key) {
        const AlarmSeverity set = faultSeverity(word, key);
        // A bit without a severity adds no OSV macro at all, so the template's own default applies
        // to it.
        return set == AlarmSeverity::none ? std::string()
                                          : std::string(",OSV=") + severityChoice(set);
    };
    const auto loadBits = [&](const std::string &scan, const char *suffix, const char *recordType,
                              bool withSeverity) {
        // Each row of the table makes one record. For the row 8, _OC of an item named B, the input
        // gets MASK=8 and the name B_OC:Rd. Inputs end with the severity part; outputs get the
        // readback part in its place.
        for (const auto &[key, row] : recordMap) {
            loadRecord(recordType, statusBase + ",SCAN=" + scan + ",MASK=" + std::to_string(key) +
                                       ",DESC=" + row.second + ",R=" + recordName + row.first +
                                       suffix +
                                       (withSeverity ? severity(key) : readbackPart(mode)));
        }
    };
    if (readable(mode)) {
        loadBits(inputScan(), ":Rd", "bi", true);
    }
    if (writable(mode)) {
        // An output record is processed by a write and not by a scan, so it is Passive in both
        // modes.
        loadBits("Passive", ":St", "bo", false);
    }
}

// The parameter's name comes from the request's address list; a request
// outside the port's addresses or parameters gets an empty name.
Morvane::Request Morvane::describe(asynUser *pasynUser, const std::string &method)
{
    // method.c_str() points into the caller's string, so the string has to live as long as the
    // request. The I/O methods below keep their names in static strings for this reason.
    Request request{pasynUser, pasynUser->reason, "", method.c_str()};
    int address = 0;
    if (getAddress(pasynUser, &address) == asynSuccess) {
        const char *name = nullptr;
        // The name serves the trace lines only; the objects are found by the function number. A
        // request whose name is not found is therefore still carried out, with an empty name in
        // its trace.
        if (getParamName(address, request.function, &name) == asynSuccess && name != nullptr) {
            request.paramName = name;
        }
    }
    return request;
}

// The one way from a request to the crate: it asks the link first, runs the call, and turns
// exceptions into an Outcome, so that none reaches asyn's C code from here. The caller decides by
// the outcome whether the base class is asked as well.
template <typename Call> Morvane::Outcome Morvane::serve(const Request &request, Call &&call)
{
    // Refusing here answers at once, where a call over a dead link would hold the port's thread
    // until it times out. The text in errorMessage is what asyn passes on to the client.
    if (link_ && link_->refusing()) {
        link_->noteRefused();
        epicsSnprintf(request.pasynUser->errorMessage, request.pasynUser->errorMessageSize,
                      "the link to the crate is down");
        TRACE_REQUEST(request, ASYN_TRACE_FLOW, "%s\n",
                      "not sent: the link to the crate is down or was down when this was asked");
        return Outcome::refused;
    }
    try {
        const bool served = call();
        // A served call proves that the link works, and the watch is told so. When no object was
        // found the crate was not asked, so there is nothing to tell.
        if (served && link_) {
            link_->watch().noteTraffic();
        }
        return served ? Outcome::served : Outcome::noObject;
    } catch (const WrapperError &e) {
        TRACE_REQUEST(request, ASYN_TRACE_ERROR, "exception caught '%s'\n", e.what());
        if (link_) {
            // This error carries the wrapper's result code, by which the watch can judge whether
            // the link is gone. The handler below has no such code, for instance for a value that
            // checkCrateFloat() rejects, and leaves the watch alone.
            link_->watch().noteFailure(e.result(), e.what());
        }
        return Outcome::failed;
    } catch (const std::runtime_error &e) {
        TRACE_REQUEST(request, ASYN_TRACE_ERROR, "exception caught '%s'\n", e.what());
        return Outcome::failed;
    }
}

// The maps of each asyn interface, in the order they are searched.
template <typename A> bool Morvane::callInt32Object(int function, A &&action) const
{
    // An index belongs to one parameter and addParam() enters it in one map, so at most one of the
    // maps has it. The order of the search affects the time and not the result.
    return callObject(systemPropertyIntegerList, function, action) ||
           callObject(channelParameterBinaryList, function, action);
}

template <typename A> bool Morvane::callUInt32DigitalObject(int function, A &&action) const
{
    return callObject(boardParameterOnOffList, function, action) ||
           callObject(boardParameterChStatusList, function, action) ||
           callObject(boardParameterBdStatusList, function, action) ||
           callObject(channelParameterOnOffList, function, action) ||
           callObject(channelParameterChStatusList, function, action) ||
           callObject(boardCommandOnOffList, function, action);
}

template <typename A> bool Morvane::callFloat64Object(int function, A &&action) const
{
    return callObject(channelParameterNumericList, function, action) ||
           callObject(boardParameterNumericList, function, action) ||
           callObject(systemPropertyFloatList, function, action) ||
           callObject(boardCommandNumericList, function, action);
}

// A write no object serves goes to the base class; one the crate refused
// fails without it, so that nothing the crate refused is stored.
int Morvane::failureTrace(Outcome outcome)
{
    // While the link is down each record that scans is refused. Those lines go to the flow trace,
    // so that the error trace keeps showing real failures.
    return outcome == Outcome::refused ? ASYN_TRACE_FLOW : ASYN_TRACE_ERROR;
}

template <typename Base> int Morvane::writeStatus(int function, Outcome outcome, Base &&base) const
{
    // No object means that the parameter is not the crate's. If it is one of the driver's health
    // figures the write fails, since it would replace a measured figure with a client's; the rest
    // goes to the base class.
    if (outcome == Outcome::noObject) {
        return healthParameters_.count(function) != 0 ? refusedWriteStatus : base();
    }
    // A refused and a failed write end alike. The -1 is no asynStatus value, which marks it in the
    // trace as a write that did not reach the base class.
    return outcome == Outcome::served ? asynSuccess : refusedWriteStatus;
}

asynStatus Morvane::readInt32(asynUser *pasynUser, epicsInt32 *value)
{
    static const std::string functionName("readInt32");
    const Request request = describe(pasynUser, functionName);
    const auto read = [value](const auto &object) { *value = object.getVal(); };
    // The sources are tried in order. A polled parameter is left to the base class by way of
    // noObject; then comes a value kept from the start; the crate is asked last.
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject
        : servedFromStartup(request, value)
            ? Outcome::served
            : serve(request, [&] { return callInt32Object(request.function, read); });
    // The base class answers for a polled parameter, for one without an object, and after a failed
    // crate call. It reports a parameter that has no stored value as undefined, and the read then
    // ends as an error.
    const int status = outcome == Outcome::served    ? asynSuccess
                       : outcome == Outcome::refused ? asynError
                                                     : asynPortDriver::readInt32(pasynUser, value);
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while reading, status '%d'\n", status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%d'\n", *value);
    return asynSuccess;
}

asynStatus Morvane::writeInt32(asynUser *pasynUser, epicsInt32 value)
{
    static const std::string functionName("writeInt32");
    const Request request = describe(pasynUser, functionName);
    // Before the crate is asked, so that a read after this write cannot get the value from before
    // it. The other write methods do the same.
    forgetStartupValue(request.function);
    const auto write = [value](const auto &object) { object.setVal(value); };
    const Outcome outcome =
        serve(request, [&] { return callInt32Object(request.function, write); });
    // The base class is passed as a function, because it may run only in the noObject case:
    // calling it stores the value, which must not happen for a write that failed.
    const int status = writeStatus(request.function, outcome,
                                   [&] { return asynPortDriver::writeInt32(pasynUser, value); });
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while writting '%d', status '%d'\n",
                      value, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%d'\n", value);
    return asynSuccess;
}

asynStatus Morvane::readUInt32Digital(asynUser *pasynUser, epicsUInt32 *value, epicsUInt32 mask)
{
    static const std::string functionName("readUInt32Digital");
    const Request request = describe(pasynUser, functionName);
    const auto read = [value, mask](const auto &object) { *value = object.getVal() & mask; };
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject
        : servedFromStartup(request, value)
            ? Outcome::served
            : serve(request, [&] { return callUInt32DigitalObject(request.function, read); });
    // A kept start-up value is the whole word and has not met the mask yet. For a value from the
    // crate this repeats the masking, which changes nothing: 5 with mask 1 gives 1, and 1 with
    // mask 1 gives 1 again.
    if (outcome == Outcome::served) {
        *value &= mask;
    }
    // A refused read ends here without the base class, so a client does not get an old value while
    // the link is down. The base class applies the mask itself.
    const int status = outcome == Outcome::served ? asynSuccess
                       : outcome == Outcome::refused
                           ? asynError
                           : asynPortDriver::readUInt32Digital(pasynUser, value, mask);
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while reading, mask '%d', status '%d'\n", mask, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%d', mask '%d'\n", *value, mask);
    return asynSuccess;
}

asynStatus Morvane::writeUInt32Digital(asynUser *pasynUser, epicsUInt32 value, epicsUInt32 mask)
{
    static const std::string functionName("writeUInt32Digital");
    const Request request = describe(pasynUser, functionName);
    forgetStartupValue(request.function);
    // The whole value goes to the crate; the mask only shows in the trace.
    const auto write = [value](const auto &object) { object.setVal(value); };
    // A whole-board on/off command is among the maps searched here, so it takes the same way to
    // the crate as a single parameter.
    const Outcome outcome =
        serve(request, [&] { return callUInt32DigitalObject(request.function, write); });
    const int status = writeStatus(request.function, outcome, [&] {
        return asynPortDriver::writeUInt32Digital(pasynUser, value, mask);
    });
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while writting '%d', mask '%d', status '%d'\n", value, mask, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%d', mask '%d'\n", value, mask);
    return asynSuccess;
}

asynStatus Morvane::readFloat64(asynUser *pasynUser, epicsFloat64 *value)
{
    static const std::string functionName("readFloat64");
    const Request request = describe(pasynUser, functionName);
    // The object's value is widened to a double, which is exact for a 32-bit float.
    const auto read = [value](const auto &object) { *value = object.getVal(); };
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject
        : servedFromStartup(request, value)
            ? Outcome::served
            : serve(request, [&] { return callFloat64Object(request.function, read); });
    const int status = outcome == Outcome::served ? asynSuccess
                       : outcome == Outcome::refused
                           ? asynError
                           : asynPortDriver::readFloat64(pasynUser, value);
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while reading, status '%d'\n", status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%f'\n", *value);
    return asynSuccess;
}

asynStatus Morvane::writeFloat64(asynUser *pasynUser, epicsFloat64 value)
{
    static const std::string functionName("writeFloat64");
    const Request request = describe(pasynUser, functionName);
    forgetStartupValue(request.function);
    // The crate takes 32-bit floats: the nearest one goes out.
    const auto write = [value](const auto &object) {
        // Inside the action, so it applies to values for an object of the crate; a parameter
        // without one takes any double in the base class. The exception leaves before setVal(), so
        // nothing has been sent.
        checkCrateFloat(value);
        // Rounds to the nearest float: 0.1 goes out as 0.100000001490116. The range was checked
        // just before, because converting a double beyond the range of float is undefined.
        object.setVal(static_cast<float>(value));
    };
    const Outcome outcome =
        serve(request, [&] { return callFloat64Object(request.function, write); });
    const int status = writeStatus(request.function, outcome,
                                   [&] { return asynPortDriver::writeFloat64(pasynUser, value); });
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome), "Error while writting '%f', status '%d'\n",
                      value, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%f'\n", value);
    return asynSuccess;
}

asynStatus Morvane::readOctet(asynUser *pasynUser, char *value, size_t maxChars, size_t *nActual,
                              int *eomReason)
{
    static const std::string functionName("readOctet");
    const Request request = describe(pasynUser, functionName);
    std::string text;
    const auto read = [&text](const auto &object) { text = object.getVal(); };
    // Start-up values are 32-bit words and texts are not among them, so there is no such step
    // here.
    const Outcome outcome =
        servedFromLibrary(request.function) ? Outcome::noObject : serve(request, [&] {
            return callObject(systemPropertyStringList, request.function, read);
        });
    int status = asynSuccess;
    std::string placed;
    if (outcome == Outcome::served) {
        // As much of the text as fits with its NUL; the NUL is counted.
        if (maxChars > 0) {
            placed = std::move(text);
            // With the text abcdef and maxChars 4, the text is cut to abc, 4 bytes are copied with
            // the NUL, and nActual becomes 4. With maxChars 1 only the NUL is placed.
            placed.resize(std::min(placed.size(), maxChars - 1));
            std::memcpy(value, placed.c_str(), placed.size() + 1);
            *nActual = placed.size() + 1;
        } else {
            *nActual = 0;
        }
    } else if (outcome == Outcome::refused) {
        status = asynError;
    } else {
        // The base class takes the buffer for a C string also when it puts
        // nothing there: it fills a zeroed copy, and only what it placed
        // reaches the caller's buffer.  The copy is bounded, so that a
        // client claiming a huge buffer costs no huge allocation.
        const size_t scratchSize = std::min(maxChars, maxBaseOctetRead);
        std::string scratch(scratchSize, '\0');
        status = asynPortDriver::readOctet(pasynUser, &scratch[0], scratchSize, nActual, eomReason);
        if (status == asynSuccess && scratchSize > 0) {
            // strnlen() stops at the end of the scratch buffer, since a text that fills it has no
            // NUL. placed is then the whole buffer.
            placed.assign(scratch.c_str(), strnlen(scratch.c_str(), scratchSize));
            // Copies the text and its NUL where there is one: abc in a buffer of 8 copies 4 bytes,
            // and a text of 8 copies 8. The rest of the caller's buffer stays as it was.
            std::memcpy(value, scratch.c_str(), std::min(placed.size() + 1, scratchSize));
        }
        // The base class counts the NUL also where the buffer has no room.
        if (status == asynSuccess) {
            *nActual = std::min(*nActual, scratchSize);
        }
    }
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while reading, maxChars '%zu', status '%d'\n", maxChars, status);
        return asynError;
    }
    // The trace prints placed and not value, because the caller's buffer may hold a text without a
    // NUL or, with maxChars 0, nothing at all.
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "read '%s', maxChars '%zu', nActual '%zu'\n",
                  placed.c_str(), maxChars, *nActual);
    return asynSuccess;
}

asynStatus Morvane::writeOctet(asynUser *pasynUser, const char *value, size_t maxChars,
                               size_t *nActual)
{
    static const std::string functionName("writeOctet");
    const Request request = describe(pasynUser, functionName);
    // The caller's characters up to maxChars or a NUL, whichever comes first;
    // no buffer at all is no character.
    const std::string text =
        value != nullptr ? std::string(value, strnlen(value, maxChars)) : std::string();
    const auto write = [&text](const auto &object) { object.setVal(text); };
    // String properties have one map, so callObject() is used directly, without a helper such as
    // callInt32Object().
    const Outcome outcome = serve(
        request, [&] { return callObject(systemPropertyStringList, request.function, write); });
    // The base class reads a C string: it gets the text, which ends.
    const int status = writeStatus(request.function, outcome, [&] {
        return asynPortDriver::writeOctet(pasynUser, text.c_str(), maxChars, nActual);
    });
    // Counts the characters sent, without a NUL, while readOctet() counts the NUL it places. In
    // the noObject case the base class has set the number itself.
    if (outcome == Outcome::served) {
        *nActual = text.size();
    }
    if (status != asynSuccess) {
        TRACE_REQUEST(request, failureTrace(outcome),
                      "Error while writting '%s', maxChars '%zu', status '%d'\n", text.c_str(),
                      maxChars, status);
        return asynError;
    }
    TRACE_REQUEST(request, ASYN_TRACEIO_DRIVER, "set to '%s', maxChars '%zu', nActual '%zu'\n",
                  text.c_str(), maxChars, *nActual);
    return asynSuccess;
}

// IOC shell commands.  Exceptions end here: the shell is C.

namespace {

// All refusals of MorvaneConfig use this line, so each names its port and reads the same in the
// start-up log.
void refuseConfiguration(const std::string &port, const std::string &reason)
{
    printConsoleError("MorvaneConfig: port '" + port + "' not configured: " + reason);
}

// The password argument, or the first line of the password file when one is
// set; nullopt, after its line, when neither can be used.
std::optional<std::string> crateLoginPassword(const std::string &port, const char *password)
{
    const std::string &path = passwordFilePath();
    if (path.empty()) {
        // An empty password is let through here: whether it is good enough is for the crate's
        // login to decide.
        return textOrEmpty(password);
    }
    // Null and the empty text both count as no password, which lets a script leave the argument
    // out or write it as "". Two given sources are refused, since choosing one would hide a
    // mistake in the script.
    if (password != nullptr && password[0] != '\0') {
        refuseConfiguration(port, "a password and a password file ('" + path +
                                      "') were both given; leave the password empty");
        return std::nullopt;
    }
    try {
        return readPasswordFile(path);
    } catch (const std::runtime_error &e) {
        refuseConfiguration(port, "the password file '" + path + "' cannot be used: " + e.what());
        return std::nullopt;
    }
}

}  // namespace

// Makes its checks before the driver is built, because a port cannot be taken back from asyn once
// its constructor has run. The result is 0 in every case, so a script learns of a failure from the
// console line alone.
int MorvaneConfig(const char *portName, int systemType, char *ipAddr, const char *userName,
                  const char *password)
{
    const std::string port = textOrEmpty(portName);
    try {
        if (const std::string problem = portNameProblem(port); !problem.empty()) {
            refuseConfiguration(port, problem);
            return 0;
        }
        // The records of a port cannot join a running IOC.
        if (getIocState() != iocVoid) {
            refuseConfiguration(port, "iocInit has run; configure every crate before iocInit");
            return 0;
        }
        // asyn cannot register a name twice: a second driver would be
        // reached by nothing, yet log in again, rewrite the file and load
        // records bound to the first port.
        static std::set<std::string> portsMade;
        // The set is a static of this function and lasts for the whole process, so it knows each
        // port that this command has tried to build.
        if (portsMade.count(port) != 0) {
            refuseConfiguration(port, "The port name is already in use");
            return 0;
        }
        const std::optional<std::string> loginPassword = crateLoginPassword(port, password);
        // The reason has been printed already. The name is not entered in portsMade yet, so the
        // command can be given again for this port with the password put right.
        if (!loginPassword) {
            return 0;
        }
        // Entered before the constructor runs and kept even if the configuration fails, since asyn
        // has the port from then on and a second try would meet the registered name.
        portsMade.insert(port);
        // asyn keeps the port, and so this object, for the life of the IOC.
        const Morvane *driver = new Morvane(port, systemType, textOrEmpty(ipAddr),
                                            textOrEmpty(userName), *loginPassword);
        // The constructor keeps a configuration error as text and does not throw it, so it has to
        // be asked for here. The handler below is for what the base class, the password or the
        // memory may throw before that.
        if (!driver->getConfigurationError().empty()) {
            refuseConfiguration(port, driver->getConfigurationError());
        }
    } catch (const std::exception &e) {
        refuseConfiguration(port, e.what());
    }
    return 0;
}

int MorvaneSetEpicsPrefix(const char *prefix)
{
    // Null and the empty text are ignored and leave the present prefix in force; the command
    // cannot switch the records off again for later ports.
    if (prefix == nullptr || prefix[0] == '\0') {
        return 0;
    }
    try {
        // A refused prefix leaves the one set before in force, so the ports after it still load
        // records under the old prefix.
        if (const std::string problem = prefixProblem(prefix); !problem.empty()) {
            printConsoleError(std::string("MorvaneSetEpicsPrefix: prefix '") + prefix +
                              "' refused: " + problem);
            return 0;
        }
        Morvane::epicsPrefix = prefix;
    } catch (const std::exception &e) {
        printConsoleError(std::string("MorvaneSetEpicsPrefix: prefix not set: ") + e.what());
    }
    return 0;
}

namespace {

const iocshArg confArg0 = {"portName", iocshArgString};
const iocshArg confArg1 = {"systemType", iocshArgInt};
const iocshArg confArg2 = {"ipAddr", iocshArgString};
const iocshArg confArg3 = {"userName", iocshArgString};
const iocshArg confArg4 = {"password", iocshArgString};
// The shell fills args[] in this order, and configCallFunc() reads it by number. The count 5 in
// the definition below has to match this list. The shell keeps the pointers, so all of these
// objects have static lifetime.
const iocshArg *const confArgs[] = {&confArg0, &confArg1, &confArg2, &confArg3, &confArg4};
const iocshFuncDef configFuncDef = {
    "MorvaneConfig", 5, confArgs,
    "MorvaneConfig portName systemType ipAddr userName password\n"
    "  Builds the asyn port of one crate: systemType 0 SY1527, 1 SY2527,\n"
    "  2 SY4527, 3 SY5527; ipAddr in dotted-decimal IPv4 form.\n"};

void configCallFunc(const iocshArgBuf *args)
{
    // Each value sits in a union, so the member read must fit the declared type: ival for
    // systemType, declared as an integer, and sval for the four texts.
    MorvaneConfig(args[0].sval, args[1].ival, args[2].sval, args[3].sval, args[4].sval);
}

const iocshArg epicsPrefixArg0 = {"Prefix", iocshArgString};
const iocshArg *const epicsPrefixArgs[] = {&epicsPrefixArg0};
const iocshFuncDef epicsPrefixFuncDef = {
    "MorvaneSetEpicsPrefix", 1, epicsPrefixArgs,
    "MorvaneSetEpicsPrefix Prefix\n"
    "  Record-name prefix of the ports configured after it; with one set,\n"
    "  each port loads the records of its parameters.\n"};

void epicsPrefixCallFunc(const iocshArgBuf *args)
{
    // sval is null when the command is given without its argument, which MorvaneSetEpicsPrefix()
    // takes as nothing to do.
    MorvaneSetEpicsPrefix(args[0].sval);
}

}  // namespace

// Runs when the IOC registers its drivers during start-up; the commands are known to the shell
// from then on. The settings commands have their own functions beside the settings they change.
static void drvMorvaneRegister(void)
{
    iocshRegister(&configFuncDef, configCallFunc);
    iocshRegister(&epicsPrefixFuncDef, epicsPrefixCallFunc);
    registerPasswordFileCommand();
    registerScreenDirectoryCommand();
    registerDiscoveryCacheCommand();
    registerPollPeriodCommand();
}

extern "C" {
// Makes the registrar visible under the name that a registrar entry in the database definition
// refers to. The macro defines a symbol that C code looks up, hence the extern "C" around it.
epicsExportRegistrar(drvMorvaneRegister);
}
