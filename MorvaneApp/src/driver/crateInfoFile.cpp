// crateInfoFile.cpp - the crate information file.
#include "crateInfoFile.h"

#include <exception>
#include <sstream>

#include "console.h"
#include "fileWriting.h"

void writeCrateInfoFile(const ICrate &crate, const std::string &path, const std::string &portName,
                        const CrateReadings &readings)
{
    printConsole("Dumping crate information on '" + path + "'... ");
    std::ostringstream infoFile;
    std::exception_ptr reportError;
    try {
        crate.printInfo(infoFile, readings);
    } catch (...) {
        reportError = std::current_exception();
    }
    // The port name is part of the file name: a '/' in it would put the file
    // below a directory that anyone may make in /tmp and link elsewhere.
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string writeError =
        portName.find('/') == std::string::npos
            ? replaceFile(directory, path.substr(slash + 1), infoFile.str(),
                          ExistingFile::replaceOwnRegularFile)
            : "the port name holds a '/'";
    if (!writeError.empty()) {
        printConsole("Failed to write '" + path + "': " + writeError + "\n");
    } else if (!reportError) {
        printConsole("Done\n");
    } else {
        printConsole("\n");
    }
    if (reportError) {
        std::rethrow_exception(reportError);
    }
}
