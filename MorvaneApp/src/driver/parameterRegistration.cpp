// parameterRegistration.cpp - the registration walk: one asyn parameter per
// crate item, entered into the map of its kind, with its records when the
// port loads them; and the whole-board commands that come with the records.
#include <string>

#include "board.h"
#include "channel.h"
#include "console.h"
#include "drvMorvane.h"

namespace {

// What an item's records take from its model object.
template <typename T> ItemRecordTexts recordTextsOf(const T &object)
{
    return {object->getPlace(), object->getEpicsParamName(), object->getEpicsRecordName(),
            object->getEpicsDesc(), object->getMode()};
}

// An item's own output clamps a written value to the item's limits.  A
// whole-board command's does not: the port refuses a value outside the
// range of the board's channels instead (checkBoardValue).
template <typename T> constexpr bool clampsToLimits(const T &)
{
    return true;
}
constexpr bool clampsToLimits(const BoardCommandNumeric &)
{
    return false;
}

}  // namespace

void Morvane::registerParameters(const CrateLayout &layout)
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
            createParamMBinary(parameter, boardParameterChStatusList,
                               statusRecordMap(StatusWord::boardChannelStatus),
                               StatusWord::boardChannelStatus);
        }
        for (const auto &parameter : board->getBoardParameterBdStatuses()) {
            createParamMBinary(parameter, boardParameterBdStatusList,
                               statusRecordMap(StatusWord::boardStatus), StatusWord::boardStatus);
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
                                   statusRecordMap(StatusWord::channelStatus),
                                   StatusWord::channelStatus);
            }
            for (const auto &parameter : channel->getChannelParameterBinaries()) {
                createParamInteger(parameter, channelParameterBinaryList);
            }
        }
    }
    registerBoardCommands(layout);
}

// Whole-board commands come with the records: they are there for the
// operator's screens and the records that switch a whole board.  A
// read-only port has none.
void Morvane::registerBoardCommands(const CrateLayout &layout)
{
    if (!loadRecords_ || readOnly_) {
        return;
    }
    for (const BoardLayout &board : layout.boards) {
        const BoardCommands commands = makeBoardCommands(crate->getHandle(), board);
        for (const auto &command : commands.onOffs) {
            records_->followPort(command->getEpicsParamName());
            createParamBinary(command, boardCommandOnOffList);
        }
        for (const auto &command : commands.numerics) {
            records_->followPort(command->getEpicsParamName());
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
    if (findParam(paramName.c_str(), &index) == asynSuccess) {
        printConsoleError("MorvaneConfig: port '" + portName_ + "': " + object->getPlace() +
                          " is named " + paramName + " like " + paramPlaces_[paramName] +
                          "; it gets no parameter and no record");
        return false;
    }
    (void)createParam(paramName.c_str(), type, &index);
    paramPlaces_[paramName] = object->getPlace();
    map.insert({index, object});
    return true;
}

template <typename T, typename M> void Morvane::createParamInteger(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamInt32, object, map) || !loadRecords_) {
        return;
    }
    records_->loadInteger(recordTextsOf(object));
}

// Numeric board and channel parameters, with their units and limits.
template <typename T, typename M> void Morvane::createParamFloat(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamFloat64, object, map) || !loadRecords_) {
        return;
    }
    records_->loadFloat(recordTextsOf(object), object->getUnits(),
                        ItemLimits{object->getMinVal(), object->getMaxVal()},
                        clampsToLimits(object));
}

// Float system properties have no units or limits.
template <typename M> void Morvane::createParamFloat(SystemPropertyFloat object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamFloat64, object, map) || !loadRecords_) {
        return;
    }
    records_->loadFloat(recordTextsOf(object), "", std::nullopt, false);
}

template <typename T, typename M> void Morvane::createParamString(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamOctet, object, map) || !loadRecords_) {
        return;
    }
    records_->loadString(recordTextsOf(object));
}

template <typename T, typename M> void Morvane::createParamBinary(T object, M &map)
{
    const std::string paramName = object->getEpicsParamName();
    if (!addParam(paramName, asynParamUInt32Digital, object, map) || !loadRecords_) {
        return;
    }
    records_->loadBinary(recordTextsOf(object), object->getOnState(), object->getOffState());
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
    records_->loadStatusBits(recordTextsOf(object), recordMap, word);
}

// The crate commands register in a unit of their own.
template void Morvane::createParamBinary(CrateCommand object, std::map<int, CrateCommand> &map);
