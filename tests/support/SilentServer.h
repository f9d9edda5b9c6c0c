#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orl::test {

// A server on 127.0.0.1 that takes connections and never says a word. It lets them go
// when it ends, or once a minute has passed, so that a client that cannot stop its
// connect fails the test instead of hanging it.
class SilentServer {
public:
    SilentServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
        if (pipe2(end_, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        taker_ = std::thread([this] { Take(); });
    }
    ~SilentServer() {
        (void)!write(end_[1], "x", 1);
        taker_.join();
        for (int fd : {listener_, end_[0], end_[1]})
            close(fd);
    }
    int Port() const { return port_; }

private:
    void Take() {
        std::vector<int> taken;
        pollfd watched[2] = {{listener_, POLLIN, 0}, {end_[0], POLLIN, 0}};
        while (poll(watched, 2, 60000) > 0 && watched[1].revents == 0)
            if (int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); fd >= 0)
                taken.push_back(fd);
        for (int fd : taken)
            close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    int end_[2] = {-1, -1};
    std::thread taker_;
};

} // namespace orl::test
