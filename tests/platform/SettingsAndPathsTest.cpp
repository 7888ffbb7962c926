/*
 * Checks how environment variables steer AppPaths and how UserDefaults keeps typed values in an
 * ini file. Each test works in its own QTemporaryDir, and those that need an override set it
 * through ScopedEnv before asking for a path or building a store. The last test joins the two
 * classes: a UserDefaults built without a file name must write to the settings file under the
 * overridden home.
 */
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

using namespace pravelo::platform;

using pravelo::platform::AppPaths;
using pravelo::platform::UserDefaults;

using pravelo::test::ScopedEnv;

TEST(AppPaths, HomeOverrideMovesEveryFolderAndCreatesIt)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The test does not create this subfolder, so the isDir checks below pass only if the folders
    // are made on the way, parent included.
    const QString home = tmp.path() + "/home";
    ScopedEnv env(AppPaths::kHomeEnv, home);

    const struct {
        QString path;
        const char *sub;
    } cases[] = {
        {AppPaths::dataDir(), "Data"},
        {AppPaths::logDir(), "Logs"},
        {AppPaths::moviesDir(), "Movies"},
        {AppPaths::cacheDir(), "Cache"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.path, home + "/" + c.sub);
        EXPECT_TRUE(QFileInfo(c.path).isDir()) << c.path.toStdString();
    }
    EXPECT_EQ(AppPaths::settingsFile(), home + "/Pravelo.ini");
}

TEST(AppPaths, SingleFolderOverrideWinsOverHome)
{
    QTemporaryDir tmp;
    ScopedEnv home(AppPaths::kHomeEnv, tmp.path() + "/home");
    ScopedEnv movies(AppPaths::kMoviesEnv, tmp.path() + "/rec");
    EXPECT_EQ(AppPaths::moviesDir(), tmp.path() + "/rec");
    EXPECT_EQ(AppPaths::dataDir(), tmp.path() + "/home/Data");
}

TEST(UserDefaults, ValuesSurviveAReopenAndTypedReadsFallBack)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/defaults.ini";
    {
        // The inner scope ends this store's life before a second one opens the same file.
        UserDefaults defaults(file);
        defaults.setValue("directorTime", 15);
        defaults.setValue("recordLocal", true);
        defaults.setValue("recordPath", "/tmp/rec");
        defaults.setValue("zoomSize", 1.5);
        EXPECT_TRUE(defaults.sync());
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.intValue("directorTime"), 15);
    EXPECT_TRUE(reopened.boolValue("recordLocal"));
    EXPECT_EQ(reopened.stringValue("recordPath"), "/tmp/rec");
    EXPECT_DOUBLE_EQ(reopened.doubleValue("zoomSize"), 1.5);

    // The second argument answers for an absent key and also for stored text that does not
    // convert: "/tmp/rec" read as an int gives 3.
    EXPECT_EQ(reopened.intValue("missing", 7), 7);
    EXPECT_TRUE(reopened.boolValue("missing", true));
    EXPECT_EQ(reopened.intValue("recordPath", 3), 3); // not a number
    EXPECT_FALSE(reopened.contains("missing"));

    reopened.remove("directorTime");
    EXPECT_FALSE(reopened.contains("directorTime"));
}

TEST(UserDefaults, StandardStoreFollowsHomeOverride)
{
    QTemporaryDir tmp;
    ScopedEnv env(AppPaths::kHomeEnv, tmp.path());
    UserDefaults defaults; // what standard() builds
    defaults.setValue("terms", true);
    ASSERT_TRUE(defaults.sync());
    EXPECT_TRUE(QFileInfo(tmp.path() + "/Pravelo.ini").isFile());
}
