// dbLoadRecords.cpp - reads a database file, expands its macros from the
// macro text and makes or completes its records, with the errors that
// EPICS gives for undefined macros and over-long names and values.
#include <fstream>
#include <map>
#include <sstream>

#include "dbAccess.h"
#include "dbParser.h"
#include "dbStandin.h"
#include "macros.h"
#include "recordStore.h"

namespace epicsStandin {
namespace {

// Reads a whole database file, has parseDatabase split it into raw definitions, then lets a Loader
// expand the macros of each one, ask defineRecord for the record and store the fields and infos in
// it. Errors are logged and counted instead of thrown, so a bad definition or item is skipped
// while the others still load. A single counted error makes dbLoadRecords return -1, yet the
// records stored by then stay defined.
constexpr std::size_t maxRecordNameLength = 60;

// Longest text each string field of the record types we load can hold.
const std::map<std::string, std::size_t> &stringFieldLimits()
{
    static const std::map<std::string, std::size_t> limits = {
        {"DESC", 40}, {"EGU", 15}, {"ZNAM", 25}, {"ONAM", 25}};
    return limits;
}

class Loader {
public:
    Loader(std::string file, const MacroDefinitions &macros) : file_(std::move(file))
    {
        // Nothing stands for an undefined macro, which keeps it apart from one defined as an empty
        // text. The capture is by reference, so the definitions must outlive the Loader.
        lookup_ = [&macros](const std::string &name) -> std::optional<std::string> {
            const auto found = macros.values.find(name);
            if (found == macros.values.end()) {
                return std::nullopt;
            }
            return found->second;
        };
    }

    int errors() const { return errors_; }

    void fail(int line, const std::string &message)
    {
        ++errors_;
        loaderError(where(line) + message);
    }

    void load(const DbRecordDefinition &definition)
    {
        std::string type;
        std::string name;
        // The || stops at the first failure: with a bad type the name is not expanded and its
        // macro errors are not reported. Either failure drops the definition with all its items.
        if (!expand(definition.type, definition.line, "record type", type) ||
            !expand(definition.name, definition.line, "record name", name)) {
            return;
        }
        if (name.empty()) {
            fail(definition.line, "record of type \"" + type + "\" has an empty name");
            return;
        }
        // Measured after expansion, so the macro values count: 60 characters pass, 61 are refused.
        if (name.size() > maxRecordNameLength) {
            fail(definition.line, "record name \"" + name + "\" is longer than " +
                                      std::to_string(maxRecordNameLength) + " characters");
            return;
        }
        dbStandin::Record *record = defineRecord(type, name, file_, where(definition.line));
        // Raises the count without calling fail(); defineRecord has already been given the file
        // and line prefix.
        if (record == nullptr) {
            ++errors_;
            return;
        }
        for (const DbItem &item : definition.items) {
            apply(*record, item);
        }
    }

private:
    std::string where(int line) const
    {
        const std::string position = line > 0 ? ":" + std::to_string(line) : "";
        return "dbLoadRecords: " + file_ + position + ": ";
    }

    // Expands a text; on any macro error logs it and returns false.
    bool expand(const std::string &raw, int line, const std::string &what, std::string &out)
    {
        // Each macro error counts separately, so one text can add several. The output is assigned
        // even on failure; callers must not use it when the result is false.
        Expansion expansion = expandMacros(raw, lookup_);
        for (const std::string &error : expansion.errors) {
            fail(line, error + " in " + what + " \"" + raw + "\"");
        }
        out = std::move(expansion.text);
        return expansion.errors.empty();
    }

    void apply(dbStandin::Record &record, const DbItem &item)
    {
        const std::string context =
            "record \"" + record.name + "\" " + (item.kind == DbItem::field ? "field " : "info ");
        std::string name;
        std::string value;
        // The name has to be expanded first, because the messages about the value quote the
        // expanded name.
        if (!expand(item.name, item.line, context + "name", name) ||
            !expand(item.value, item.line, context + name, value)) {
            return;
        }
        if (item.kind == DbItem::info) {
            record.info[name] = value;
            return;
        }
        // Only the listed fields are checked here. A DESC of 40 characters is stored; one of 41 is
        // refused and leaves the value of an earlier definition in place.
        const auto limit = stringFieldLimits().find(name);
        if (limit != stringFieldLimits().end() && value.size() > limit->second) {
            fail(item.line, context + name + ": value \"" + value + "\" is longer than " +
                                std::to_string(limit->second) + " characters; field not set");
            return;
        }
        record.fields[name] = value;
    }

    std::string file_;
    MacroLookup lookup_;
    int errors_ = 0;
};

}  // namespace
}  // namespace epicsStandin

int dbLoadRecords(const char *filename, const char *substitutions)
{
    using namespace epicsStandin;
    if (filename == nullptr || *filename == '\0') {
        loaderError("dbLoadRecords: no file name given");
        return -1;
    }
    if (dbStandin::iocRunning()) {
        loaderError(std::string("dbLoadRecords: can't load \"") + filename +
                    "\": the IOC is already initialized");
        return -1;
    }
    std::ifstream in(filename);
    if (!in) {
        loaderError(std::string("dbLoadRecords: can't open file \"") + filename + "\"");
        return -1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    const MacroDefinitions macros = parseMacroDefinitions(substitutions);
    Loader loader(filename, macros);  // keeps a reference to macros
    for (const std::string &error : macros.errors) {
        loader.fail(0, error + " in macro text \"" + substitutions + "\"");
    }
    // A syntax error does not undo the definitions read before it: they are loaded first and the
    // error is reported last.
    const DbParse parse = parseDatabase(text.str());
    for (const DbRecordDefinition &definition : parse.records) {
        loader.load(definition);
    }
    if (!parse.syntaxError.empty()) {
        loader.fail(parse.errorLine, "syntax error: " + parse.syntaxError);
    }
    return loader.errors() == 0 ? 0 : -1;
}
