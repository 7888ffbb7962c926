// Face following without its model: switching it on says what is missing and where it was looked
// for, and the switch goes back off rather than follow nobody.

#include "media/picture/QVFaceDetector.h"
#include "screen/VideoTransitionBar.h"
#include "support/MainWindowFixture.h"
#include "support/ToastRecorder.h"
#include "uikit/Localization.h"
#include "uikit/RectButton.h"

#include <QTemporaryDir>

#include <cstdlib>

using namespace pravelo;

namespace {

class FaceModelMissingTest : public test::MainWindowFixture {};

TEST_F(FaceModelMissingTest, SwitchingTrackingOnSaysTheModelIsMissing)
{
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-model.onnx"));
    setenv("PRAVELO_FACE_MODEL", missing.toLocal8Bit().constData(), 1);
    media::releaseFaceDetector(media::faceDetectionResultBuffer()); // loaded again from the missing file

    auto *bar = new screen::VideoTransitionBar(main->centralWidget());
    test::ToastRecorder toasts;
    bar->trackBtn()->click();
    test::settleEvents();
    EXPECT_FALSE(bar->trackBtn()->isChecked());
    ASSERT_EQ(toasts.messages.size(), 1);
    EXPECT_TRUE(toasts.messages.at(0).contains(missing)) << toasts.messages.at(0).toStdString();
    EXPECT_TRUE(toasts.messages.at(0).contains(QStringLiteral("PRAVELO_FACE_MODEL")));

    unsetenv("PRAVELO_FACE_MODEL");
    media::releaseFaceDetector(media::faceDetectionResultBuffer());
}

} // namespace
