// configurationChecks.cpp - the texts given to the IOC shell commands.
#include "configurationChecks.h"

#include <arpa/inet.h>

#include <stdexcept>

#include <cstring>

namespace {

bool asciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool blankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
}

bool oneOf(char c, const char *set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

}  // namespace

std::string prefixProblem(const std::string &prefix)
{
    for (const char c : prefix) {
        if (!asciiLetterOrDigit(c) && !oneOf(c, "_-+:[]<>;")) {
            return "a record name holds only letters, digits and _ - + : [ ] < > ;";
        }
    }
    return {};
}

std::string portNameProblem(const std::string &portName)
{
    if (portName.empty()) {
        return "The port name must be defined";
    }
    for (const char c : portName) {
        if (blankOrControl(c) || oneOf(c, ",()\"'\\$")) {
            return "a port name has no blanks and none of , ( ) \" ' \\ $";
        }
    }
    return {};
}

void checkCrateArguments(const std::string &portName, int systemType, const std::string &ipAddr,
                         const std::string &userName)
{
    if (portName.empty()) {
        throw std::runtime_error("The port name must be defined");
    }
    if (userName.empty()) {
        throw std::runtime_error("The user name must be defined");
    }
    if (ipAddr.empty()) {
        throw std::runtime_error("The IP address must be defined");
    }
    in_addr address{};
    if (inet_pton(AF_INET, ipAddr.c_str(), &address) != 1) {
        throw std::runtime_error("Invalid IP address");
    }
    // SY1527, SY2527, SY4527 and SY5527; a negative number is out as well.
    if (static_cast<unsigned>(systemType) > 3) {
        throw std::runtime_error("Unsupported system type. Only supported types are SYx527 (0-3)");
    }
}
