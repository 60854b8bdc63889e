// boardCommand.cpp - whole-board commands through one wrapper call each.
#include "boardCommand.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "crateSession.h"
#include "naming.h"
#include "wrapperCalls.h"

template <typename T>
BoardCommandBase<T>::BoardCommandBase(const CrateHandle &h, BoardCommandPlan p)
    : handle(h), plan(std::move(p)), channelList(plan.channels.begin(), plan.channels.end())
{}

template <typename T> BoardCommandBase<T>::~BoardCommandBase() = default;

template <typename T> T BoardCommandBase<T>::getVal() const
{
    return 0;
}

template <typename T> void BoardCommandBase<T>::setVal(T value) const
{
    std::vector<T> values(channelList.size(), value);
    if (const int result = setChParam(handle, plan.slot, plan.param, channelList.data(),
                                      channelList.size(), values.data());
        result != 0) {
        throwWrapperError("CAENHV_SetChParam", handle, result);
    }
}

template <typename T> std::string BoardCommandBase<T>::getMode() const
{
    return processMode(writeOnlyMode);
}

template <typename T> std::string BoardCommandBase<T>::getEpicsParamName() const
{
    return plan.epicsParamName;
}

template <typename T> std::string BoardCommandBase<T>::getEpicsRecordName() const
{
    return plan.epicsRecordName;
}

template <typename T> std::string BoardCommandBase<T>::getEpicsDesc() const
{
    return plan.epicsDesc;
}

template <typename T> std::string BoardCommandBase<T>::getPlace() const
{
    return "slot " + std::to_string(plan.slot) + ", all channels, parameter '" + plan.param + "'";
}

template class BoardCommandBase<float>;
template class BoardCommandBase<uint32_t>;

BoardCommandNumeric IBoardCommandNumeric::create(const CrateHandle &h, BoardCommandPlan p)
{
    return std::make_shared<IBoardCommandNumeric>(h, std::move(p));
}

IBoardCommandNumeric::IBoardCommandNumeric(const CrateHandle &h, BoardCommandPlan p)
    : BoardCommandBase<float>(h, std::move(p))
{}

IBoardCommandNumeric::~IBoardCommandNumeric() = default;

float IBoardCommandNumeric::getMinVal() const
{
    return plan.min;
}

float IBoardCommandNumeric::getMaxVal() const
{
    return plan.max;
}

void IBoardCommandNumeric::checkValue(double value) const
{
    const double min = plan.min;
    const double max = plan.max;
    if (value >= min && value <= max) {
        return;
    }
    std::ostringstream text;
    text << "value not sent: outside the channels' common range [" << min << ", " << max << "]";
    throw std::runtime_error(text.str());
}

std::string IBoardCommandNumeric::getUnits() const
{
    return plan.units;
}

BoardCommandOnOff IBoardCommandOnOff::create(const CrateHandle &h, BoardCommandPlan p)
{
    return std::make_shared<IBoardCommandOnOff>(h, std::move(p));
}

IBoardCommandOnOff::IBoardCommandOnOff(const CrateHandle &h, BoardCommandPlan p)
    : BoardCommandBase<uint32_t>(h, std::move(p))
{}

IBoardCommandOnOff::~IBoardCommandOnOff() = default;

const std::string &IBoardCommandOnOff::getOnState() const
{
    return plan.onState;
}

const std::string &IBoardCommandOnOff::getOffState() const
{
    return plan.offState;
}

BoardCommands makeBoardCommands(const CrateHandle &handle, const BoardLayout &board)
{
    BoardCommands commands;
    for (BoardCommandPlan &plan : boardCommandPlans(board)) {
        if (plan.kind == ItemKind::onOff) {
            commands.onOffs.push_back(IBoardCommandOnOff::create(handle, std::move(plan)));
        } else {
            commands.numerics.push_back(IBoardCommandNumeric::create(handle, std::move(plan)));
        }
    }
    return commands;
}
