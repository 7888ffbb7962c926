/*
 * Checks that objects registered with endBeforeApplication are deleted while the application
 * object still exists, newest first. Witness objects note their end in a list that outlives the
 * application, and two rounds show that a second application gets the same treatment.
 */
#include "platform/ApplicationLifetime.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pravelo::platform {
namespace {

// Notes whether the application still existed when it ended.
class Witness : public QObject {
public:
    Witness(int id, std::vector<std::pair<int, bool>> &ends, QObject *parent) : QObject(parent), id_(id), ends_(ends) {}
    ~Witness() override { ends_.emplace_back(id_, QCoreApplication::instance() != nullptr); }

private:
    int id_;
    std::vector<std::pair<int, bool>> &ends_;
};

std::unique_ptr<QCoreApplication> makeApplication()
{
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "lifetime";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

TEST(ApplicationLifetime, ObjectsEndNewestFirstWhileTheApplicationExistsOnceForEachApplication)
{
    for (int round = 0; round < 2; ++round) {
        std::vector<std::pair<int, bool>> ends;
        auto app = makeApplication();
        endBeforeApplication(new Witness(1, ends, app.get()));
        auto *gone = new Witness(2, ends, app.get());
        endBeforeApplication(gone);
        endBeforeApplication(new Witness(3, ends, app.get()));
        // A null pointer is accepted and adds nothing to the list.
        endBeforeApplication(nullptr);
        delete gone; // already ended by its owner: not deleted twice
        new Witness(4, ends, app.get()); // a plain child ends after the application is gone
        app.reset();
        // 2 was deleted by hand, then 3 and 1 go in reverse order of registration.
        const std::vector<std::pair<int, bool>> expected{{2, true}, {3, true}, {1, true}, {4, false}};
        EXPECT_EQ(ends, expected) << "round " << round;
    }
}

} // namespace
} // namespace pravelo::platform
