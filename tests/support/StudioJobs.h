#pragma once
// The studio's settings and its output jobs as one object, the way a test sets up a studio: made
// over the test's settings store and preset document, usable wherever either is expected.

#include "devices/StudioSettings.h"
#include "output/jobs/QVGlobalManger.h"

#include <QByteArray>

namespace devtest {

class StudioJobs : public pravelo::devices::StudioSettings, public pravelo::output::QVGlobalManger {
public:
    StudioJobs(pravelo::platform::UserDefaults &store, const QByteArray &presetDocument, QObject *parent = nullptr,
               JobOptions jobOptions = {})
        : StudioSettings(store, presetDocument),
          QVGlobalManger(static_cast<StudioSettings &>(*this), parent, std::move(jobOptions))
    {
    }
};

} // namespace devtest
