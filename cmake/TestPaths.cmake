# The folders the tests and benchmarks read from (tests/support/TestPaths.h), in one generated file:
# no other source names a folder of this checkout or build, so the compiler cache serves a build
# of the same commit in another folder.
set(PRAVELO_VCAM_HELPER_SCRIPT ${PROJECT_SOURCE_DIR}/src/output/virtualcamera/pravelo-virtual-camera-helper)
string(CONFIGURE [[
#include "support/TestPaths.h"
namespace pravelo::test {
std::string devCertDir() { return "@PRAVELO_DEV_CERT_DIR@"; }
QString devCertPath(const char *name) { return QString::fromStdString(devCertDir()) + QLatin1Char('/') + QLatin1String(name); }
std::string httpPeerScript() { return "@PROJECT_SOURCE_DIR@/tests/support/http_peer.py"; }
std::string screenFixturesDir() { return "@PROJECT_SOURCE_DIR@/tests/screen/fixtures"; }
std::string virtualCameraHelper() { return "@PRAVELO_VCAM_HELPER_SCRIPT@"; }
std::string recordHelperProgram() { return "$<$<TARGET_EXISTS:pravelo_record_helper>:$<TARGET_FILE:pravelo_record_helper>>"; }
std::string termsHelperProgram() { return "$<$<TARGET_EXISTS:pravelo_terms_helper>:$<TARGET_FILE:pravelo_terms_helper>>"; }
std::string buildDir() { return "@PROJECT_BINARY_DIR@"; }
std::string cmakeProgram() { return "@CMAKE_COMMAND@"; }
std::string cameraSimProgram() { return "$<$<TARGET_EXISTS:pravelo-camera-sim>:$<TARGET_FILE:pravelo-camera-sim>>"; }
}
]] _test_paths @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tests/TestPaths.cpp CONTENT "${_test_paths}")
add_library(pravelo_test_paths STATIC ${PROJECT_BINARY_DIR}/tests/TestPaths.cpp)
target_include_directories(pravelo_test_paths PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(pravelo_test_paths PUBLIC Qt6::Core)

