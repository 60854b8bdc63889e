// eventListener.cpp - the event server's sockets.
#include "eventListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int acceptPollMilliseconds = 100;

void closeSocket(std::atomic<int> &socket)
{
    const int fd = socket.exchange(-1);
    if (fd >= 0) {
        (void)::close(fd);
    }
}

}  // namespace

EventListener::~EventListener()
{
    close();
}

bool EventListener::listen(const EventPorts &ports, std::string &problem)
{
    close();
    woken_ = false;
    for (int port = ports.first; port <= ports.last; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            problem = std::string("no socket: ") + std::strerror(errno);
            return false;
        }
        const int yes = 1;
        (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0) {
            listening_ = fd;
            port_ = static_cast<uint16_t>(port);
            return true;
        }
        (void)::close(fd);
    }
    problem = "no free TCP port from " + std::to_string(ports.first) + " to " +
              std::to_string(ports.last);
    return false;
}

int EventListener::accept(const std::string &crateAddress, const std::function<bool()> &expired)
{
    in_addr crate{};
    if (inet_pton(AF_INET, crateAddress.c_str(), &crate) != 1) {
        return -1;
    }
    const int fd = listening_;
    while (fd >= 0 && !woken_ && !expired()) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, acceptPollMilliseconds);
        if (ready <= 0 || woken_) {
            continue;
        }
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int connection =
            ::accept4(fd, reinterpret_cast<sockaddr *>(&peer), &size, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != crate.s_addr) {
            ++refusedPeers_;
            (void)::close(connection);
            continue;
        }
        connection_ = connection;
        return connection;
    }
    return -1;
}

void EventListener::wake()
{
    woken_ = true;
    for (const int fd : {listening_.load(), connection_.load()}) {
        if (fd >= 0) {
            (void)::shutdown(fd, SHUT_RDWR);
        }
    }
}

void EventListener::close()
{
    closeSocket(connection_);
    closeSocket(listening_);
    port_ = 0;
}
