#pragma once
// Where the files the studio ships with are found: beside the program, so that an installed
// studio works wherever it was installed and for any user. A program in <prefix>/bin reads
// <prefix>/share/pravelo/<name>, runs its helpers from <prefix>/libexec/pravelo/ and loads its
// modules from <prefix>/lib/pravelo/modules/. The build tree has the same shape (build/app,
// build/tests and build/bench beside build/share/pravelo, build/libexec/pravelo and
// build/lib/pravelo/modules), so a studio started from the build folder finds the same files.
// An environment variable may name another file for one resource; it wins when set.
// Plain C++ (no Qt), so the media layer finds its model the same way.

#include <filesystem>
#include <string_view>

namespace pravelo::platform {

class ResourceLocator {
public:
    // The camera client identity (PKCS#12) and the face detector's network.
    static constexpr const char *kClientIdentityName = "clientkey.p12";
    static constexpr const char *kClientIdentityEnv = "PRAVELO_CLIENT_IDENTITY";
    static constexpr const char *kFaceModelName = "face_detection_front_128x128_barracuda.onnx";
    static constexpr const char *kFaceModelEnv = "PRAVELO_FACE_MODEL";

    // The folder of the running program (read from /proc/self/exe, so symbolic links to the
    // program lead to where it really is).
    static std::filesystem::path programDir();
    // <program's folder>/../share/pravelo
    static std::filesystem::path dataDir();
    // The file the environment variable `env` names when it is set and not empty (may be null:
    // no override), else dataDir()/name. The file may be missing: the caller says so.
    static std::filesystem::path file(std::string_view name, const char *env = nullptr);
    // <program's folder>/../libexec/pravelo/name
    static std::filesystem::path helper(std::string_view name);
    // <program's folder>/../lib/pravelo/modules/name
    static std::filesystem::path module(std::string_view name);
};

} // namespace pravelo::platform
