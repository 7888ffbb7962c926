#pragma once
// A TCP peer that misbehaves on purpose, for the push tests: it takes the connection and reads for
// a while, then resets it (as a crashed server's kernel does); or takes it and never reads; or
// never answers at all. It listens on a free loopback port of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace pravelo::test {

class FaultyServer {
public:
    enum class Mode { ReadThenReset, NeverRead, NeverAnswer };

    explicit FaultyServer(Mode mode, std::chrono::milliseconds readFor = std::chrono::seconds(1))
        : mode_(mode), readFor_(readFor)
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A small receive window makes a peer that stops reading stall the writer soon.
        const int small = 4096;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listenFd_, 4);
        if (mode_ != Mode::NeverAnswer)
            thread_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "faulty-server");
                serve();
            });
    }
    ~FaultyServer()
    {
        stop_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listenFd_);
        for (int fd : held_)
            ::close(fd);
    }
    FaultyServer(const FaultyServer &) = delete;
    FaultyServer &operator=(const FaultyServer &) = delete;

    int port() const { return port_; }
    int connections() const { return connections_.load(); }
    int64_t bytesRead() const { return bytes_.load(); }
    // NeverAnswer: whether a client's connection waits in the queue (its connect went through).
    bool connectionWaiting() const
    {
        pollfd waiting{listenFd_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN);
    }

private:
    void serve()
    {
        while (!stop_) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            ++connections_;
            if (mode_ == Mode::NeverRead) {
                held_.push_back(fd);
                continue;
            }
            const auto until = std::chrono::steady_clock::now() + readFor_;
            char buffer[65536];
            timeval tick{0, 50'000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
            while (!stop_ && std::chrono::steady_clock::now() < until) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    bytes_ += n;
                else if (n == 0)
                    break;
            }
            linger reset{1, 0}; // close with a reset, as a crashed server's kernel does
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    }

    const Mode mode_;
    const std::chrono::milliseconds readFor_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int64_t> bytes_{0};
    std::vector<int> held_; // the server thread's until it is joined
    std::thread thread_;
};

} // namespace pravelo::test
