// recordTemplates.cpp - where the driver takes its record templates from.
#include "recordTemplates.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

bool readable(const std::string &path)
{
    return access(path.c_str(), R_OK) == 0;
}

std::string localTemplate(const char *recordType)
{
    return std::string("db/") + recordType + ".template";
}

// The loader's own search path for a name without '/'.
std::vector<std::string> includePath()
{
    const char *path = std::getenv("EPICS_DB_INCLUDE_PATH");
    std::vector<std::string> directories;
    std::istringstream items(path != nullptr ? path : ".");
    for (std::string directory; std::getline(items, directory, ':');) {
        directories.push_back(directory.empty() ? "." : directory);
    }
    return directories;
}

bool onIncludePath(const std::string &file, const std::vector<std::string> &directories)
{
    for (const std::string &directory : directories) {
        if (readable(directory + "/" + file)) {
            return true;
        }
    }
    return false;
}

std::string workingDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "the working directory";
}

}  // namespace

std::string templateFile(const char *recordType)
{
    const std::string local = localTemplate(recordType);
    return readable(local) ? local : local.substr(3);
}

TemplateSearch findTemplates(std::initializer_list<const char *> names)
{
    const std::vector<std::string> directories = includePath();
    bool allFound = true;
    for (const char *name : names) {
        const std::string file = templateFile(name);
        allFound = allFound && (readable(localTemplate(name)) || onIncludePath(file, directories));
    }
    const char *path = std::getenv("EPICS_DB_INCLUDE_PATH");
    return {allFound, "db/ below '" + workingDirectory() + "' and EPICS_DB_INCLUDE_PATH '" +
                          (path != nullptr ? path : "") + "'"};
}

TemplateSearch findRecordTemplates()
{
    return findTemplates({"ai", "ao", "bi", "bo", "longin", "longout", "stringin", "stringout"});
}
