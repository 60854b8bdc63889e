// operatorSupport.cpp - helpers of the operator tests.

#include "operatorSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

// The record loader only; the record support tables stay out of sight.
#define USE_TYPED_RSET
#include <dbAccessDefs.h>

#include "boardCommandPlan.h"
#include "driverSupport.h"
#include "pathCommands.h"
#include "pollPeriod.h"

namespace optest {

namespace {

std::string textOf(const xmlNode *node)
{
    xmlChar *content = xmlNodeGetContent(node);
    const std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

std::string attribute(const xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const std::string text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

bool named(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

const xmlNode *child(const xmlNode *node, const char *name)
{
    for (const xmlNode *each = node->children; each != nullptr; each = each->next) {
        if (named(each, name)) {
            return each;
        }
    }
    return nullptr;
}

std::string childText(const xmlNode *node, const char *name)
{
    const xmlNode *found = child(node, name);
    return found != nullptr ? textOf(found) : "";
}

int childNumber(const xmlNode *node, const char *name)
{
    const std::string text = childText(node, name);
    return text.empty() ? 0 : std::stoi(text);
}

Widget widgetOf(const xmlNode *node)
{
    Widget widget;
    widget.type = attribute(node, "type");
    widget.version = attribute(node, "version");
    widget.x = childNumber(node, "x");
    widget.y = childNumber(node, "y");
    widget.width = childNumber(node, "width");
    widget.height = childNumber(node, "height");
    widget.text = childText(node, "text");
    if (const xmlNode *pv = child(node, "pv_name")) {
        widget.pvs.push_back(textOf(pv));
    }
    if (const xmlNode *actions = child(node, "actions")) {
        for (const xmlNode *action = actions->children; action != nullptr; action = action->next) {
            if (!named(action, "action")) {
                continue;
            }
            if (attribute(action, "type") == "write_pv") {
                widget.pvs.push_back(childText(action, "pv_name"));
                widget.values.push_back(childText(action, "value"));
            } else if (attribute(action, "type") == "open_display") {
                widget.files.push_back(childText(action, "file"));
            }
        }
    }
    widget.confirms = childText(node, "show_confirm_dialog") == "true" &&
                      childText(node, "confirm_dialog") == "true" &&
                      !childText(node, "confirm_message").empty();
    if (const xmlNode *on = child(node, "on_color")) {
        if (const xmlNode *color = child(on, "color")) {
            widget.onColor = attribute(color, "name");
        }
    }
    return widget;
}

}  // namespace

Model quietModel()
{
    hvsim::clearCalls();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Model model{nullptr, -1};
    try {
        model.crate = ICrate::create(2, "10.0.0.1", "admin", "admin");
    } catch (...) {
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        throw;
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    for (const hvsim::Call &call : hvsim::calls()) {
        if (call.function != "CAENHV_InitSystem") {
            model.handle = call.handle;
            break;
        }
    }
    return model;
}

ConfiguredCrate configureWithRecords(const hvsim::CrateDescription &crate, const char *pollPeriod,
                                     const std::string &screenDirectory)
{
    drivertest::registerSupport();
    ConfiguredCrate configured;
    configured.prefix = drivertest::uniquePrefix("OPS");
    configured.port = drivertest::uniquePort("ops");
    MorvaneSetEpicsPrefix(configured.prefix.c_str());
    hvsim::useCrate(crate);
    MorvaneSetPollPeriod(pollPeriod);
    MorvaneSetScreenDirectory(screenDirectory.c_str());
    const drivertest::Console console = drivertest::configure(configured.port);
    MorvaneSetPollPeriod("0");
    MorvaneSetScreenDirectory("");
    if (console.out.find("Autogeneration of PVs is enabled") == std::string::npos) {
        throw std::runtime_error("port " + configured.port + " has no records: " + console.err);
    }
    configured.infoFile = drivertest::infoFilePath(configured.port);
    configured.model = quietModel();
    return configured;
}

void loadBoardCommandRecords(const ConfiguredCrate &configured, const CrateLayout &layout)
{
    for (const BoardLayout &board : layout.boards) {
        for (const BoardCommandPlan &plan : boardCommandPlans(board)) {
            if (drivertest::findRecord(configured.prefix + plan.epicsRecordName + ":St")) {
                continue;
            }
            std::ostringstream macros;
            macros << "P=" << configured.prefix << ",PORT=" << configured.port
                   << ",PARAM=" << plan.epicsParamName << ",DESC=" << plan.epicsDesc;
            if (plan.kind == ItemKind::onOff) {
                macros << ",ZNAM=" << plan.offState << ",ONAM=" << plan.onState << ",MASK=1"
                       << ",R=" << plan.epicsRecordName << ":St";
                dbLoadRecords("bo.template", macros.str().c_str());
            } else {
                macros << ",EGU=" << plan.units << ",LOPR=" << plan.min << ",HOPR=" << plan.max
                       << ",DRVL=,DRVH=,R=" << plan.epicsRecordName << ":St";
                dbLoadRecords("ao.template", macros.str().c_str());
            }
        }
    }
}

std::set<std::string> recordNames()
{
    std::set<std::string> names;
    for (const drivertest::Record &record : drivertest::records({"NAME"})) {
        names.insert(record.name);
    }
    return names;
}

Screen parseScreen(const std::string &content)
{
    Screen screen;
    xmlDocPtr document =
        xmlReadMemory(content.data(), static_cast<int>(content.size()), "screen.bob", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) {
        const xmlError *error = xmlGetLastError();
        screen.error =
            error != nullptr && error->message != nullptr ? error->message : "no document";
        return screen;
    }
    const xmlNode *root = xmlDocGetRootElement(document);
    screen.root = reinterpret_cast<const char *>(root->name);
    screen.version = attribute(root, "version");
    for (const xmlNode *node = root->children; node != nullptr; node = node->next) {
        if (named(node, "widget")) {
            screen.widgets.push_back(widgetOf(node));
        }
    }
    xmlFreeDoc(document);
    return screen;
}

std::vector<std::string> pvNamesOf(const Widget &widget)
{
    std::vector<std::string> names;
    for (const std::string &pv : widget.pvs) {
        if (pv.empty() || pv.front() != '=') {
            names.push_back(pv);
            continue;
        }
        for (size_t open = pv.find('`'); open != std::string::npos;) {
            const size_t close = pv.find('`', open + 1);
            if (close == std::string::npos) {
                names.push_back("unclosed quote in " + pv);
                break;
            }
            names.push_back(pv.substr(open + 1, close - open - 1));
            open = pv.find('`', close + 1);
        }
    }
    return names;
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

ScratchDirectory::ScratchDirectory()
{
    char name[] = "/tmp/morvane_screens_XXXXXX";
    if (mkdtemp(name) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = name;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::entries() const
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.insert(entry.path().filename().string());
    }
    return {names.begin(), names.end()};
}

}  // namespace optest
