/*
 * Loads the pictures the interface names and then each one found under :/images, so a missing or
 * unreadable picture shows up here by its name.
 */
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "uikit/AppImage.h"

using namespace pravelo::uikit;

namespace {

// Every picture the interface asks for by name is delivered and can be drawn.
TEST(AppImageTest, EveryDeliveredPictureLoads)
{
    const QStringList named = {
        QStringLiteral("toast_wanning"),      QStringLiteral("toast_succeed"),      QStringLiteral("loading"),
        QStringLiteral("device_placeholder"), QStringLiteral("setting_pwd_icon"),   QStringLiteral("setting_pwd_show"),
        QStringLiteral("setting_pwd_hidden"), QStringLiteral("setting_pwd_clear"),
    };
    for (const QString &name : named)
        EXPECT_FALSE(appImage(name).isNull()) << name.toStdString();

    int delivered = 0;
    // The base name is everything before the last dot, so ":/images/loading.png" is asked for as
    // "loading".
    for (QDirIterator it(QStringLiteral(":/images")); it.hasNext();) {
        const QString name = QFileInfo(it.next()).completeBaseName();
        const QPixmap picture = appImage(name);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_GT(picture.deviceIndependentSize().width(), 0) << name.toStdString();
        ++delivered;
    }
    // An empty directory would skip the loop and pass, hence the lower bound: at least the eight
    // named above.
    EXPECT_GE(delivered, named.size());
    EXPECT_TRUE(appImage(QStringLiteral("no_such_picture")).isNull());
}

} // namespace
