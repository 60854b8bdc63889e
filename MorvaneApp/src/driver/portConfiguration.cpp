// portConfiguration.cpp - the configuration of a port inside MorvaneConfig,
// on the IOC shell's thread: the crate model (from the crate or the
// discovery cache), the crate information file, the parameters and records,
// the link, poll mode or the start-up values, and the screens.
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "board.h"
#include "configurationChecks.h"
#include "console.h"
#include "crateInfoFile.h"
#include "crateLayoutModel.h"
#include "crateScreens.h"
#include "crateSession.h"
#include "discoveryCache.h"
#include "drvMorvane.h"
#include "naming.h"
#include "portSettings.h"
#include "pvaGroups.h"
#include "recordTemplates.h"
#include "statusSummary.h"

void Morvane::configure(int systemType, const std::string &ipAddr, const std::string &userName,
                        const std::string &password)
{
    checkCrateArguments(portName_, systemType, ipAddr, userName);
    pollPeriod_ = pollPeriod();
    const bool pvaGroups = nextPortSettings().pvaGroups;
    readOnly_ = nextPortSettings().readOnly;
    eventPorts_ = eventPorts();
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
        if (!cache || cache->shape() == nullptr || !isLinkResult(e.result())) {
            throw;
        }
        unreachable = e.what();
        printConsole("MorvaneConfig: port '" + portName_ + "': the crate cannot be reached (" +
                     unreachable + "); the port is built from the discovery cache '" +
                     cache->path() + "' and starts disconnected\n");
        crate = ICrate::createFromShape(*cache->shape());
    }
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
    const CrateReadings readings =
        unreachable.empty() ? CrateReadings::read(*crate) : CrateReadings();
    if (unreachable.empty()) {
        writeCrateInfoFile(*crate, infoFile, portName_, readings);
    } else {
        printConsole("Dumping crate information on '" + infoFile +
                     "'... not written: the crate cannot be reached\n");
    }

    // What the records, the summaries and the screens are made from: with
    // a prefix only, as all three are.
    const CrateLayout layout = epicsPrefix.empty() ? CrateLayout{} : layoutOf(*crate);
    records_ = std::make_unique<RecordGeneration>(epicsPrefix, portName_,
                                                  pollPeriod_ > 0 || eventPorts_.on(), readOnly_,
                                                  eventPorts_.on());
    if ((pollPeriod_ > 0 || eventPorts_.on()) && !epicsPrefix.empty()) {
        summarySlots_ = summarizedSlots(layout);
        records_->summarize(summarySlots_);
    }
    if (epicsPrefix.empty()) {
        printConsole("Autogeneration of PVs is disabled.\n");
    } else if (const std::string refusal = records_->refusal(*crate); !refusal.empty()) {
        printConsoleError("MorvaneConfig: port '" + portName_ + "': no records loaded: " + refusal);
    } else {
        loadRecords_ = true;
        records_->claimPrefix();
        printConsole("Autogeneration of PVs is enabled with prefix '" + epicsPrefix + "'\n");
    }
    if (loadRecords_ && channelNames()) {
        for (const Board &board : crate->getBoards()) {
            for (size_t channel = 0; channel < board->getNumChannels(); ++channel) {
                records_->reserveRecordName(channelNameRecord(board->getSlot(), channel),
                                            "the name of slot " + std::to_string(board->getSlot()) +
                                                ", channel " + std::to_string(channel));
            }
        }
    }
    if (readOnly_) {
        printConsole("Read-only port: input records only, every write refused at the port\n");
    }
    registerParameters(layout);
    if (nextPortSettings().crateCommands) {
        if (readOnly_) {
            printConsole("Crate commands: none on a read-only port\n");
        } else {
            registerCrateCommands();
        }
    }
    link_ = std::make_shared<PortLink>(*this, portName_, crate,
                                       CrateLogin{systemType, ipAddr, userName, password});
    for (const int index : link_->parameters()) {
        healthParameters_.insert(index);
    }
    if (loadRecords_) {
        link_->loadRecords(epicsPrefix);
    }
    if (pvaGroups) {
        addPvaGroups();
    }
    if (!unreachable.empty()) {
        boardCommandsToRecover_ = true;
        link_->startLost("at start-up: " + unreachable);
    }
    if (pollPeriod_ > 0 || eventPorts_.on()) {
        startPolling(readings);
    } else {
        keepStartupValues(readings);
    }
    if (channelNames()) {
        serveChannelNames(unreachable.empty());
    }
    link_->onLost([this] {
        if (events_) {
            events_->sessionLost();
        }
        if (poller_) {
            poller_->markAllFailed();
        }
        if (names_) {
            names_->markAllFailed();
        }
        boardCommandsToRecover_ = true;
    });
    if (eventPorts_.on()) {
        startEvents(systemType, ipAddr, unreachable.empty());
    }
    link_->start();
    writeScreens(layout);
    if (names_) {
        registerChannelNames(portName_, names_);
    }
}

void Morvane::serveChannelNames(bool crateReached)
{
    names_ = std::make_shared<ChannelNames>(*this, driverName_, portName_, *crate, link_.get());
    if (loadRecords_) {
        names_->loadRecords(epicsPrefix, records_->loadsOutputs());
    }
    if (crateReached) {
        names_->discover();
    }
}

// The health parameters and records, the poll plan of every readable item
// with a parameter, and the first cycle, which takes the lists start-up read.
void Morvane::startPolling(const CrateReadings &readings)
{
    PollHealth health{};
    (void)createParam("DRV_POLL_CYCLE", asynParamFloat64, &health.cycleSeconds);
    (void)createParam("DRV_POLL_OVERRUNS", asynParamInt32, &health.overruns);
    (void)createParam("DRV_POLL_FAILED", asynParamInt32, &health.failedCalls);
    healthParameters_.insert({health.cycleSeconds, health.overruns, health.failedCalls});
    if (loadRecords_) {
        records_->loadPollHealth();
    }
    std::set<int> writable;
    const std::map<const void *, int> parameterOfObject = objectParameters(writable);
    PollPlan plan(*crate, [&parameterOfObject](const void *object) {
        const auto found = parameterOfObject.find(object);
        return found != parameterOfObject.end() ? found->second : -1;
    });
    for (const int index : writable) {
        if (plan.polls(index)) {
            keptWrites_.insert(index);
        }
    }
    const double period = pollPeriod_ > 0 ? pollPeriod_ : 1;
    poller_ = std::make_shared<Poller>(*this, crate->getHandle(), period, std::move(plan), health);
    poller_->watchLink(link_.get());
    poller_->afterGoodCycle([this] { recoverBoardCommands(); });
    startSummaries();
    if (!eventPorts_.on()) {
        poller_->runFirstCycle(readings);
    }
    registerPoller(portName_, poller_);
    if (pollPeriod_ > 0) {
        printConsole("Poll mode: every " + periodText(pollPeriod_) + "\n");
    }
}

std::map<const void *, int> Morvane::objectParameters(std::set<int> &writable) const
{
    std::map<const void *, int> parameterOfObject;
    const auto note = [&parameterOfObject, &writable](const auto &map) {
        for (const auto &[index, object] : map) {
            parameterOfObject[object.get()] = index;
            if (isWritable(object->getMode())) {
                writable.insert(index);
            }
        }
    };
    note(systemPropertyIntegerList);
    note(systemPropertyFloatList);
    note(systemPropertyStringList);
    note(boardParameterNumericList);
    note(boardParameterOnOffList);
    note(boardParameterChStatusList);
    note(boardParameterBdStatusList);
    note(channelParameterNumericList);
    note(channelParameterOnOffList);
    note(channelParameterChStatusList);
    note(channelParameterBinaryList);
    return parameterOfObject;
}

// One PV Access group per channel, after the records; one line says what
// came of them.
void Morvane::addPvaGroups() const
{
    if (!loadRecords_) {
        printConsole("PV Access groups: none, no records were loaded\n");
        return;
    }
    const TemplateSearch templates = findTemplates({"pvaGroupMember", "pvaGroupSetpoint"});
    if (!templates.allFound) {
        printConsoleError("MorvaneConfig: port '" + portName_ +
                          "': no PV Access groups: their templates were not found in " +
                          templates.searched);
        return;
    }
    const size_t groups = loadPvaGroups(*crate, epicsPrefix);
    printConsole("PV Access groups: " + countText(groups, "group") + ", one per channel, named " +
                 epicsPrefix + "Snn:Cmm\n");
}

// The operator screens, when a screen directory is set; a failure is said in
// one line and costs nothing else.
void Morvane::writeScreens(const CrateLayout &layout) const
{
    const std::string &directory = screenDirectory();
    if (directory.empty()) {
        return;
    }
    printConsole("Writing the screens of port '" + portName_ + "' into '" + directory + "'... ");
    ScreenOptions options;
    options.summaries = !summarySlots_.empty();
    options.channelNames = names_ != nullptr;
    options.readOnly = readOnly_;
    for (const auto &entry : crateCommandList) {
        options.commands.push_back(entry.second->getCommand());
    }
    const std::string problem = loadRecords_ ? writeCrateScreens(layout, epicsPrefix, portName_,
                                                                 directory, {}, options)
                                             : "no records were loaded";
    printConsole(problem.empty() ? "Done\n" : "Failed: " + problem + "\n");
}

void Morvane::keepStartupValues(const CrateReadings &readings)
{
    startupValues_->keepReadWrite(boardParameterNumericList, readings);
    startupValues_->keepReadWrite(boardParameterOnOffList, readings);
    startupValues_->keepReadWrite(channelParameterNumericList, readings);
    startupValues_->keepReadWrite(channelParameterOnOffList, readings);
    startupValues_->keepReadWrite(channelParameterBinaryList, readings);
    serveDuringIocInit(startupValues_);
}
