#pragma once
// Live dialogs that show nothing and keep what they were asked to show, for the test to read.

#include "live/LiveDialogs.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace pravelo::test {

struct RecordingLiveDialogs : live::LiveDialogs {
    std::vector<live::AlertRequest> alerts;
    QStringList toasts;
    void showAlert(const live::AlertRequest &r) override { alerts.push_back(r); }
    void showToastFail(const QString &m) override { toasts.append(m); }
};

} // namespace pravelo::test
