// board.cpp - a board's parameter discovery, its channels and its report lines.
#include "board.h"

#include <cstring>
#include <utility>

#include "console.h"
#include "crateReport.h"
#include "crateSession.h"
#include "wrapperCalls.h"

namespace {

// The call a board's parameter listing is told by.
constexpr char paramInfoCall[] = "CAENHV_GetBdParamInfo";

// Room reserved for the numeric and on/off parameters of a board.
constexpr size_t expectedParametersPerKind = 10;

// Indent of the parameter counts in the report block.
constexpr char parameterIndent[] = "      ";

}  // namespace

Board IBoard::create(const CrateHandle &handle, size_t slot, std::string model,
                     std::string description, size_t numChannels, std::string serialNumber,
                     std::string firmwareRelease)
{
    return create(handle, slot, std::move(model), std::move(description), numChannels,
                  std::move(serialNumber), std::move(firmwareRelease), ChannelSource());
}

Board IBoard::create(const CrateHandle &handle, size_t slot, std::string model,
                     std::string description, size_t numChannels, std::string serialNumber,
                     std::string firmwareRelease, const ChannelSource &source)
{
    return std::make_shared<IBoard>(handle, slot, std::move(model), std::move(description),
                                    numChannels, std::move(serialNumber),
                                    std::move(firmwareRelease), source);
}

IBoard::IBoard(const CrateHandle &handle, size_t slot, std::string model, std::string description,
               size_t numChannels, std::string serialNumber, std::string firmwareRelease,
               const ChannelSource &source)
    : handle(handle), slot(slot), model(std::move(model)), description(std::move(description)),
      numChannels(numChannels), serialNumber(std::move(serialNumber)),
      firmwareRelease(std::move(firmwareRelease))
{
    if (source.keepDescription) {
        boardParameterDescriptions_.emplace();
    }
    GetBoardParams();
    GetBoardChannels(source);
}

IBoard::IBoard(const CrateHandle &handle, const BoardDescription &known)
    : handle(handle), slot(known.slot), model(known.model), description(known.description),
      numChannels(known.numChannels), serialNumber(known.serialNumber),
      firmwareRelease(known.firmwareRelease), channelsFromKnown_(true)
{
    for (const ParameterDescription &d : known.parameters) {
        addBoardParameter(d);
    }
    channels.reserve(known.channels.size());
    for (size_t i = 0; i < known.channels.size(); ++i) {
        channels.push_back(IChannel::create(handle, slot, i, known.channels[i]));
    }
}

void IBoard::GetBoardParams()
{
    std::vector<std::string> names;
    const int result = getBdParamInfo(handle, slot, names);
    printMessage("GetBoardParams", wrapperResultText(std::string(paramInfoCall) + " (slot = " +
                                                         std::to_string(slot) + ") : ",
                                                     handle, result));
    if (result != 0) {
        return;
    }

    boardParameterNumerics.reserve(expectedParametersPerKind);
    boardParameterOnOffs.reserve(expectedParametersPerKind);
    for (const std::string &name : names) {
        const ParameterDescription d =
            describeParameter(name, [&](const char *property, void *value) {
                getBoardParamProp(handle, slot, name, property, value);
            });
        addBoardParameter(d);
        if (boardParameterDescriptions_) {
            boardParameterDescriptions_->push_back(d);
        }
    }
}

void IBoard::addBoardParameter(const ParameterDescription &d)
{
    switch (d.type) {
    case boardNumeric:
        boardParameterNumerics.push_back(IBoardParameterNumeric::create(handle, slot, d));
        break;
    case boardOnOff:
        boardParameterOnOffs.push_back(IBoardParameterOnOff::create(handle, slot, d));
        break;
    case boardChStatus:
        boardParameterChStatuses.push_back(
            IBoardParameterChStatus::create(handle, slot, d.name, d.mode));
        break;
    case boardBdStatus:
        boardParameterBdStatuses.push_back(
            IBoardParameterBdStatus::create(handle, slot, d.name, d.mode));
        break;
    default:
        printConsoleError("Error found when creating a Board Parameter object for pamater '" +
                          d.name + "'. Unsupported type = " + std::to_string(d.type));
        break;
    }
}

void IBoard::GetBoardChannels(const ChannelSource &source)
{
    if (source.keepDescription) {
        channelDescriptions_.emplace();
        channelDescriptions_->reserve(numChannels);
    }
    if (source.known != nullptr && takeKnownChannels(*source.known)) {
        return;
    }
    channels.reserve(numChannels);
    for (size_t i = 0; i < numChannels; ++i) {
        const std::optional<ChannelDescription> description = IChannel::describe(handle, slot, i);
        listingRefused_ = listingRefused_ || !description;
        channels.push_back(
            IChannel::create(handle, slot, i, description.value_or(ChannelDescription())));
        if (channelDescriptions_) {
            channelDescriptions_->push_back(description.value_or(ChannelDescription()));
        }
    }
}

// One channel is asked afresh: when it is what the description says, every
// channel is built from the description.  Otherwise nothing is built and
// the board is discovered in full.
bool IBoard::takeKnownChannels(const BoardDescription &known)
{
    if (known.channels.size() != numChannels) {
        return false;
    }
    if (numChannels > 0) {
        const std::optional<ChannelDescription> probe = IChannel::describe(handle, slot, 0);
        if (!probe || *probe != known.channels.front()) {
            printConsole("Slot " + std::to_string(slot) +
                         ": channel 0 is not what the discovery cache holds; the board is "
                         "discovered in full\n");
            return false;
        }
    }
    channels.reserve(numChannels);
    for (size_t i = 0; i < numChannels; ++i) {
        channels.push_back(IChannel::create(handle, slot, i, known.channels[i]));
    }
    if (channelDescriptions_) {
        channelDescriptions_ = known.channels;
    }
    channelsFromKnown_ = true;
    return true;
}

void IBoard::printBoardInfo(std::ostream &os) const
{
    os << "    Slot: " << slot << ", Model: " << model << ", Description: " << description
       << ", Number of channels: " << numChannels << ", Serial Number: " << serialNumber
       << ", Firmware release: " << firmwareRelease << std::endl;
}

void IBoard::printInfo(std::ostream &os, const CrateReadings &readings) const
{
    static const char ruler[] = "    ...........................";
    printBoardInfo(os);
    os << "    Board parameters:" << std::endl;
    os << ruler << std::endl;
    printParameterBlock(os, parameterIndent, "Numeric", boardParameterNumerics, readings);
    printParameterBlock(os, parameterIndent, "OnOff", boardParameterOnOffs, readings);
    printParameterBlock(os, parameterIndent, "ChStatus", boardParameterChStatuses, readings);
    printParameterBlock(os, parameterIndent, "BdStatus", boardParameterBdStatuses, readings);
    os << "    Channel parameters:" << std::endl;
    os << ruler << std::endl;
    for (const Channel &channel : channels) {
        channel->printInfo(os, readings);
    }
}

std::vector<BoardParameterNumeric> IBoard::getBoardParameterNumerics() const
{
    return boardParameterNumerics;
}

std::vector<BoardParameterOnOff> IBoard::getBoardParameterOnOffs() const
{
    return boardParameterOnOffs;
}

std::vector<BoardParameterChStatus> IBoard::getBoardParameterChStatuses() const
{
    return boardParameterChStatuses;
}

std::vector<BoardParameterBdStatus> IBoard::getBoardParameterBdStatuses() const
{
    return boardParameterBdStatuses;
}

size_t IBoard::getSlot() const
{
    return slot;
}

size_t IBoard::getNumChannels() const
{
    return numChannels;
}

BoardDescription IBoard::identity() const
{
    BoardDescription identity;
    identity.slot = slot;
    identity.model = model;
    identity.description = description;
    identity.serialNumber = serialNumber;
    identity.firmwareRelease = firmwareRelease;
    identity.numChannels = numChannels;
    return identity;
}

size_t IBoard::parameterCount() const
{
    size_t count = boardParameterNumerics.size() + boardParameterOnOffs.size() +
                   boardParameterChStatuses.size() + boardParameterBdStatuses.size();
    for (const Channel &channel : channels) {
        count += channel->parameterCount();
    }
    return count;
}

bool IBoard::channelsFromKnown() const
{
    return channelsFromKnown_;
}

std::optional<BoardDescription> IBoard::takeDescription()
{
    if (!channelDescriptions_ || !boardParameterDescriptions_ || listingRefused_) {
        return std::nullopt;
    }
    BoardDescription taken = identity();
    taken.parameters = std::move(*boardParameterDescriptions_);
    taken.channels = std::move(*channelDescriptions_);
    boardParameterDescriptions_.reset();
    channelDescriptions_.reset();
    return taken;
}

std::vector<Channel> IBoard::getChannels() const
{
    return channels;
}
