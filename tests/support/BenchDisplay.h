#pragma once
// A private X server for the benchmarks that draw: Xvfb on a free display, made the one Qt uses
// (xcb) before the application object exists.

#include "support/PeerProcess.h"

#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <string>

namespace pravelo::test {

// Starts Xvfb (`screen`: width x height x depth) in `server` and points DISPLAY at it; false, said
// on standard error, when it does not start.
inline bool startPrivateDisplay(pravelo::test::Process &server, const std::string &screen = "1600x900x24")
{
    std::string display;
    if (!server.start({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, {}, true) ||
        !server.readLine(display, std::chrono::seconds(30))) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace pravelo::test
