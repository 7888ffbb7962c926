#pragma once
// A lossy link for tests and benchmarks: forwards UDP datagrams from 127.0.0.1:frontPort (and
// frontPort + 1, as RIST uses a port pair) to 127.0.0.1:backPort (and backPort + 1) and the
// replies back to whoever sent last, dropping every `dropEvery`-th datagram on the way to the
// back (0 drops nothing). The replies (a RIST receiver's retransmission requests) pass untouched.
//
// Threads: the relay's own named thread forwards; start and stop run on the owner's thread.

#include "media/frames/QVFFThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

using namespace pravelo::media;

namespace pravelo::test {

class LossyUdpRelay {
public:
    LossyUdpRelay(int frontPort, int backPort, int dropEvery)
        : frontPort_(frontPort)
        , backPort_(backPort)
        , dropEvery_(dropEvery)
    {
    }
    ~LossyUdpRelay() { stop(); }
    LossyUdpRelay(const LossyUdpRelay &) = delete;
    LossyUdpRelay &operator=(const LossyUdpRelay &) = delete;

    bool start()
    {
        for (int i = 0; i < 2; ++i) {
            Leg &leg = legs_[i];
            leg.front = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            leg.back = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (leg.front < 0 || leg.back < 0)
                return false;
            const sockaddr_in front = loopback(frontPort_ + i);
            const sockaddr_in back = loopback(backPort_ + i);
            // Room for a few seconds of stream, so a relay thread that a busy machine keeps off
            // the processor for a moment loses nothing beyond what it drops on purpose.
            for (const int socket : {leg.front, leg.back}) {
                const int bytes = 8 << 20;
                ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
                ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
            }
            if (::bind(leg.front, reinterpret_cast<const sockaddr *>(&front), sizeof front) != 0 ||
                ::connect(leg.back, reinterpret_cast<const sockaddr *>(&back), sizeof back) != 0)
                return false;
        }
        running_.store(true);
        thread_ = std::make_unique<QVFFThread>([this] { run(); });
        thread_->setName("test-udp-relay");
        return thread_->start();
    }

    void stop()
    {
        running_.store(false);
        thread_.reset(); // joins
        for (Leg &leg : legs_) {
            if (leg.front >= 0)
                ::close(leg.front);
            if (leg.back >= 0)
                ::close(leg.back);
            leg.front = leg.back = -1;
        }
    }

    uint64_t forwarded() const { return forwarded_.load(); }
    uint64_t dropped() const { return dropped_.load(); }

private:
    struct Leg {
        int front = -1;
        int back = -1;
        sockaddr_in sender{}; // owned by the relay's thread
        bool haveSender = false;
    };

    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    void run()
    {
        std::array<uint8_t, 65536> buffer{};
        uint64_t toBack = 0;
        while (running_.load()) {
            pollfd fds[4];
            for (int i = 0; i < 2; ++i) {
                fds[2 * i] = {legs_[i].front, POLLIN, 0};
                fds[2 * i + 1] = {legs_[i].back, POLLIN, 0};
            }
            if (::poll(fds, 4, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                Leg &leg = legs_[i];
                // What is waiting is passed on in one turn (up to a bound, so that neither
                // direction starves the other), not one datagram per poll.
                for (int turn = 0; turn < kDatagramsPerTurn && (fds[2 * i].revents & POLLIN); ++turn) {
                    socklen_t length = sizeof leg.sender;
                    const ssize_t n = ::recvfrom(leg.front, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                                 reinterpret_cast<sockaddr *>(&leg.sender), &length);
                    if (n < 0)
                        break;
                    leg.haveSender = true;
                    if (dropEvery_ > 0 && ++toBack % static_cast<uint64_t>(dropEvery_) == 0) {
                        ++dropped_;
                    } else {
                        ::send(leg.back, buffer.data(), static_cast<size_t>(n), 0);
                        ++forwarded_;
                    }
                }
                for (int turn = 0; turn < kDatagramsPerTurn && (fds[2 * i + 1].revents & POLLIN); ++turn) {
                    const ssize_t n = ::recv(leg.back, buffer.data(), buffer.size(), MSG_DONTWAIT);
                    if (n < 0)
                        break;
                    if (leg.haveSender)
                        ::sendto(leg.front, buffer.data(), static_cast<size_t>(n), 0,
                                 reinterpret_cast<const sockaddr *>(&leg.sender), sizeof leg.sender);
                }
            }
        }
    }

    static constexpr int kDatagramsPerTurn = 256;
    const int frontPort_;
    const int backPort_;
    const int dropEvery_;
    std::array<Leg, 2> legs_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> forwarded_{0};
    std::atomic<uint64_t> dropped_{0};
    std::unique_ptr<QVFFThread> thread_;
};

} // namespace pravelo::test
