// One studio per user: the first gate runs, a later one hands its request over and is told to end,
// a socket left by a crashed studio is taken over, and a closed studio leaves no socket behind.
// The later start runs on a thread of its own, as a second process would run beside the first.

#include "platform/InstanceGate.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <memory>

using pravelo::platform::InstanceGate;

namespace {

class InstanceGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pravelo_platform_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(dir_.isValid());
    }

    // A later start on its own thread; its role, once the running gate has answered.
    InstanceGate::Role laterStart(const QByteArray &request)
    {
        auto role = std::async(std::launch::async, [this, request] {
            InstanceGate later(socket_);
            return later.claim(request);
        });
        // The running gate answers from this thread's event loop.
        pravelo::test::waitUntil([&] {
            QCoreApplication::processEvents();
            return role.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
        return role.get();
    }

    std::unique_ptr<QCoreApplication> app_;
    QTemporaryDir dir_;
    const QString socket_ = dir_.filePath(QStringLiteral("studio.socket"));
};

TEST_F(InstanceGateTest, ALaterStartHandsItsRequestToTheRunningStudio)
{
    InstanceGate running(socket_);
    QSignalSpy requested(&running, &InstanceGate::requested);
    ASSERT_EQ(running.claim(), InstanceGate::Role::Running);

    EXPECT_EQ(laterStart(InstanceGate::kRaiseRequest), InstanceGate::Role::HandedOver);
    ASSERT_TRUE(requested.count() == 1 || requested.wait(pravelo::test::kWaitLimitMs));
    EXPECT_EQ(requested.at(0).at(0).toByteArray(), QByteArray(InstanceGate::kRaiseRequest));
}

TEST_F(InstanceGateTest, TakesOverTheSocketOfACrashedStudioAndRemovesItsOwnOnClose)
{
    {
        // What a crashed studio leaves: a socket file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket_);
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFile::exists(socket_));
    }
    {
        InstanceGate running(socket_);
        ASSERT_EQ(running.claim(), InstanceGate::Role::Running);
        EXPECT_EQ(laterStart(InstanceGate::kRaiseRequest), InstanceGate::Role::HandedOver);
    }
    EXPECT_FALSE(QFile::exists(socket_));
    InstanceGate next(socket_);
    EXPECT_EQ(next.claim(), InstanceGate::Role::Running);
}

} // namespace
