// statusSummaryParameters.cpp - the status summaries of a port in poll mode
// with records (statusSummary.h): their parameters and records, and which
// status words each board's summaries count, handed to the poller, which
// keeps them with the polled values.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drvMorvane.h"
#include "naming.h"
#include "statusSummary.h"

void Morvane::startSummaries()
{
    if (!loadRecords_ || poller_ == nullptr || summarySlots_.empty()) {
        return;
    }
    // slot -> channel -> the polled status words of the channel.
    std::map<size_t, std::map<size_t, std::vector<int>>> words;
    for (const auto &[index, parameter] : channelParameterChStatusList) {
        if (isReadable(parameter->getModeCode()) && poller_->polls(index)) {
            words[parameter->getSlot()][parameter->getChannel()].push_back(index);
        }
    }
    // Like the health parameters, the summaries take no client writes.
    const auto create = [this](const std::string &name, asynParamType type) {
        int index = -1;
        (void)createParam(name.c_str(), type, &index);
        healthParameters_.insert(index);
        return index;
    };
    const auto parametersNamed = [&create](const auto &nameOf) {
        SummaryParameters parameters;
        parameters.on = create(nameOf(Summary::on), asynParamInt32);
        parameters.ramping = create(nameOf(Summary::ramping), asynParamInt32);
        parameters.tripped = create(nameOf(Summary::tripped), asynParamInt32);
        parameters.fault = create(nameOf(Summary::fault), asynParamUInt32Digital);
        return parameters;
    };
    std::vector<BoardSummaryPlan> boards;
    for (const size_t slot : summarySlots_) {
        BoardSummaryPlan board;
        board.slot = slot;
        board.parameters = parametersNamed(
            [slot](Summary summary) { return boardSummaryParamName(slot, summary); });
        for (auto &channel : words[slot]) {
            board.channels.push_back(std::move(channel.second));
        }
        boards.push_back(std::move(board));
    }
    const SummaryParameters crate = parametersNamed(crateSummaryParamName);
    poller_->summarize(StatusSummaries(std::move(boards), crate));
    records_->loadSummaries();
}
