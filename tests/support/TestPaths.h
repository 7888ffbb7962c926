#pragma once
// Where the tests find what the build made or the checkout holds: the development certificates,
// the helper programs, the loopback HTTP peer's script and the screen fixtures. The folders are
// compiled into one file the build generates (pravelo_test_paths), never into the test sources,
// so that a checkout in another folder builds the same objects and the compiler cache serves them.

#include <QString>

#include <string>

namespace pravelo::test {

// The development certificates' folder (a build product), and one file in it ("ca.pem").
std::string devCertDir();
QString devCertPath(const char *name);

std::string httpPeerScript();      // tests/support/http_peer.py
std::string screenFixturesDir();   // tests/screen/fixtures
std::string virtualCameraHelper(); // the shipped virtual-camera helper script
// The helper programs of the test build; empty where this build has none.
std::string recordHelperProgram();
std::string termsHelperProgram();
std::string buildDir();         // this build's folder (what an install must never name)
std::string cmakeProgram();     // the cmake that configured it (for `cmake --install`)
std::string cameraSimProgram(); // tools/camera-sim's program

} // namespace pravelo::test
