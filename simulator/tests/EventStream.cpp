#include "EventStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

Listener::Listener()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    // Spread over the range so that test programs run at once rarely meet.
    const int first = 20000 + static_cast<int>(::getpid() % 500) * 20;
    for (int port = first; port < 32767 && fd_ >= 0; ++port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            port_ = static_cast<short>(port);
            break;
        }
    }
    EXPECT_NE(port_, 0) << "no free port";
    EXPECT_EQ(::listen(fd_, 4), 0) << std::strerror(errno);
}

Listener::~Listener()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Listener::accept(int timeoutMs)
{
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) != 1) {
        return -1;
    }
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

Socket::~Socket()
{
    close();
}

void Socket::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Batch readBatch(int sck, int timeoutMs)
{
    Batch batch;
    pollfd ready{sck, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) != 1) {
        return batch;
    }
    CAENHVEVENT_TYPE_t *events = nullptr;
    unsigned int count = 0;
    batch.result = CAENHV_GetEventData(sck, &batch.status, &events, &count);
    if (batch.result == 0) {
        batch.events.assign(events, events + count);
        EXPECT_EQ(CAENHV_FreeEventData(&events), 0);
        EXPECT_EQ(events, nullptr);
    }
    return batch;
}

std::vector<std::string> describe(const Batch &batch)
{
    static const char *const types[] = {"PARAMETER", "ALARM", "KEEPALIVE", "TRMODE"};
    std::vector<std::string> texts;
    for (const CAENHVEVENT_TYPE_t &event : batch.events) {
        std::string text = types[event.Type];
        if (event.Type == PARAMETER) {
            text += " " + std::to_string(event.BoardIndex) + "/" +
                    std::to_string(event.ChannelIndex) + "/" +
                    std::string(event.ItemID, strnlen(event.ItemID, sizeof event.ItemID));
        }
        texts.push_back(text);
    }
    return texts;
}

namespace {

// One code per name, as many names as the list has.
std::vector<char> codeSpace(const std::string &names)
{
    return std::vector<char>(std::count(names.begin(), names.end(), ':') + 1, char(-1));
}

std::vector<int> codesOf(const std::vector<char> &codes)
{
    return std::vector<int>(codes.begin(), codes.end());
}

unsigned countOf(const std::vector<char> &codes)
{
    return static_cast<unsigned>(codes.size());
}

}  // namespace

int subscribeChannel(int handle, short port, int slot, int channel, const std::string &names,
                     std::vector<int> &codes)
{
    std::vector<char> space = codeSpace(names);
    const int result =
        CAENHV_SubscribeChannelParams(handle, port, static_cast<unsigned short>(slot),
                                      static_cast<unsigned short>(channel), names.c_str(),
                                      countOf(space), space.data());
    codes = codesOf(space);
    return result;
}

int subscribeBoard(int handle, short port, int slot, const std::string &names,
                   std::vector<int> &codes)
{
    std::vector<char> space = codeSpace(names);
    const int result = CAENHV_SubscribeBoardParams(
        handle, port, static_cast<unsigned short>(slot), names.c_str(), countOf(space), space.data());
    codes = codesOf(space);
    return result;
}

int subscribeSystem(int handle, short port, const std::string &names, std::vector<int> &codes)
{
    std::vector<char> space = codeSpace(names);
    const int result =
        CAENHV_SubscribeSystemParams(handle, port, names.c_str(), countOf(space), space.data());
    codes = codesOf(space);
    return result;
}
