// recordTemplates.h - where the driver takes its record templates from.
//
// db/<type>.template below the working directory when there, as the
// module's own tree has it; else <type>.template, which dbLoadRecords looks
// for along EPICS_DB_INCLUDE_PATH (or in the working directory when that is
// unset), so that an IOC whose path holds the module's db/ needs no cd.
#ifndef MORVANE_RECORD_TEMPLATES_H
#define MORVANE_RECORD_TEMPLATES_H

#include <initializer_list>
#include <string>

// The file name to hand dbLoadRecords for a record type ("ai", "bo", ...).
std::string templateFile(const char *recordType);

// Whether the loader can find the template of every record type the driver
// makes; when not, searched says where the templates were looked for.
struct TemplateSearch {
    bool allFound;
    std::string searched;
};
TemplateSearch findRecordTemplates();
// The same for the templates of these names ("pvaGroupMember", ...).
TemplateSearch findTemplates(std::initializer_list<const char *> names);

#endif  // MORVANE_RECORD_TEMPLATES_H
