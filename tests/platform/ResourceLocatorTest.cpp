// The files shipped beside the program: found from the program's own folder (the build tree has
// the install's shape, so this test program finds the ones the build placed), an environment
// variable naming another file, and the privileged helper beside them.

#include "platform/ResourceLocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using pravelo::platform::ResourceLocator;

TEST(ResourceLocator, FindsTheShippedFilesBesideTheProgram)
{
    // This program runs from <build>/tests, so <build>/share/pravelo holds what it ships.
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    EXPECT_EQ(ResourceLocator::dataDir(), build / "share" / "pravelo");
    unsetenv(ResourceLocator::kClientIdentityEnv);
    const fs::path identity = ResourceLocator::file(ResourceLocator::kClientIdentityName, ResourceLocator::kClientIdentityEnv);
    EXPECT_EQ(identity, build / "share" / "pravelo" / "clientkey.p12");
    EXPECT_GT(fs::file_size(identity), 0u);
    const fs::path model = ResourceLocator::file(ResourceLocator::kFaceModelName);
    EXPECT_GT(fs::file_size(model), 100000u) << model;
    const fs::path helper = ResourceLocator::helper("pravelo-virtual-camera-helper");
    EXPECT_EQ(helper, build / "libexec" / "pravelo" / "pravelo-virtual-camera-helper");
    EXPECT_TRUE(fs::exists(helper));
}

TEST(ResourceLocator, AnEnvironmentVariableNamesAnotherFileOnlyWhenSet)
{
    const char *env = "PRAVELO_RESOURCE_LOCATOR_TEST";
    const fs::path shipped = ResourceLocator::dataDir() / "some.file";
    for (const char *value : {static_cast<const char *>(nullptr), "", "/elsewhere/other.file"}) {
        if (value)
            setenv(env, value, 1);
        else
            unsetenv(env);
        const fs::path expected = value && *value ? fs::path(value) : shipped;
        EXPECT_EQ(ResourceLocator::file("some.file", env), expected) << (value ? value : "(unset)");
    }
    unsetenv(env);
    EXPECT_EQ(ResourceLocator::file("some.file"), shipped);
}
