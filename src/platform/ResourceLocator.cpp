/*
 * Derives the studio's folders from where the running program really lies: for /opt/x/bin/studio,
 * programDir is /opt/x/bin and dataDir is /opt/x/share/pravelo.
 */
#include "platform/ResourceLocator.h"

#include <cstdlib>
#include <system_error>

namespace pravelo::platform {

namespace fs = std::filesystem;

fs::path ResourceLocator::programDir()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Without /proc the working folder is the only guess left.
    return error ? fs::current_path(error) : program.parent_path();
}

fs::path ResourceLocator::dataDir()
{
    return (programDir().parent_path() / "share" / "pravelo").lexically_normal();
}

fs::path ResourceLocator::file(std::string_view name, const char *env)
{
    // The override is returned as it stands, without a check that it exists. A name must be
    // relative, because an absolute one would replace dataDir() when joined to it.
    if (env) {
        const char *value = std::getenv(env);
        if (value && *value)
            return fs::path(value);
    }
    return dataDir() / name;
}

fs::path ResourceLocator::helper(std::string_view name)
{
    return (programDir().parent_path() / "libexec" / "pravelo" / name).lexically_normal();
}

fs::path ResourceLocator::module(std::string_view name)
{
    return (programDir().parent_path() / "lib" / "pravelo" / "modules" / name).lexically_normal();
}

} // namespace pravelo::platform
