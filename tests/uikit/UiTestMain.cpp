// Entry point of the UI test programs: one QApplication for all tests, drawn offscreen unless a
// platform is asked for, with settings, logs and data in a folder of this run.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("PRAVELO_HOME", home.path().toUtf8());
    // As the studio's entry point: every video pane's OpenGL context shares with the others.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
