/*
 * Shows the pairing steps in a scrolling page and sends a pairing request when the connect button
 * is pressed. Two clocks run side by side: pairTapped first starts the loading indicator, whose
 * expiry leads to pairTimedOut, and then sends the request with a limit one second longer. An
 * answer other than Silent hides the indicator and goes to showOutcome, so silence is left to the
 * indicator. Both callbacks reach the page through a QPointer, because the dialog can be closed
 * while they are pending.
 */
#include "camerasettings/CameraMicSetView.h"

#include "camerasettings/CameraFailureNotice.h"
#include "camerasettings/SettingTimes.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewUtility.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::ViewUtility;

namespace {
constexpr int kStepSpacing = 18;
constexpr int kStackTop = 10;
constexpr int kImageHeight = 140;

QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    QLabel *label = uikit::settingLabel(parent, 14);
    label->setText(text);
    label->setWordWrap(true);
    label->setFixedWidth(CameraMicSetView::kItemWidth);
    return label;
}
} // namespace

CameraMicSetView::CameraMicSetView(CameraSettingManager &manager, const EntityPtr &camera, QWidget *parent)
    : BaseSettingView(parent),
      camera_(manager, camera),
      steps_{uikit::localized("audioSetStep1"), uikit::localized("audioSetStep2"), uikit::localized("audioSetStep3")},
      stepImgs_{QStringLiteral("camera_mic_pair_step1"), QStringLiteral("camera_mic_pair_step2"),
                QStringLiteral("camera_mic_pair_step3")}
{
    setupUI();
}

void CameraMicSetView::setupUI()
{
    setFixedSize(kWidth, kHeight);
    titleLine()->hide();

    // Made without a parent: setWidget below passes it to the scroll area, which then owns and
    // deletes it.
    stackView_ = new QWidget();
    stackView_->setAttribute(Qt::WA_TranslucentBackground);
    auto *stack = new QVBoxLayout(stackView_);
    // (440 - 392) / 2 leaves 24 pixels on either side of the steps.
    const int side = (kWidth - kItemWidth) / 2;
    stack->setContentsMargins(side, kStackTop, side, kStackTop);
    stack->setSpacing(kStepSpacing);
    for (int i = 0; i < steps_.size(); ++i) {
        stack->addWidget(whiteLabel(steps_[i], stackView_));
        // value(i) gives an empty name rather than an out-of-range access if there are ever more
        // steps than images.
        auto *image = new uikit::AppImageView(stepImgs_.value(i), stackView_);
        image->setFixedSize(kItemWidth, kImageHeight);
        stack->addWidget(image);
    }
    stack->addWidget(whiteLabel(uikit::localized("audioConnectTip"), stackView_));

    connectBtn_ = new uikit::CustomButton(QRect(), uikit::localized("baseConnect"), Qt::white, Qt::white, QPixmap(),
                                          QPixmap(), stackView_);
    connectBtn_->setAlignment(Qt::AlignHCenter);
    connectBtn_->defaultBackColor = uikit::colorFromHexString("#3BABF5");
    QFont font = QApplication::font();
    font.setPixelSize(16);
    connectBtn_->setFont(font);
    connectBtn_->cornerRadius = 20;
    connectBtn_->setFixedSize(200, 40);
    connectBtn_->refreshAppearance();
    connect(connectBtn_, &QAbstractButton::clicked, this, [this] { pairTapped(); });
    stack->addWidget(connectBtn_, 0, Qt::AlignHCenter);
    stack->addStretch();
    stackView_->setFixedWidth(kWidth);
    // The content is 760 pixels high, or more when longer texts need it, so at least 760 - 678 =
    // 82 pixels are reached by scrolling.
    stackView_->setMinimumHeight(std::max(kContentHeight, stack->sizeHint().height()));
    // A scroll area keeps its widget's own size unless told to resize it, so the size has to be
    // set here.
    stackView_->resize(kWidth, stackView_->minimumHeight());

    scrollView_ = new QScrollArea(this);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setAttribute(Qt::WA_TranslucentBackground);
    scrollView_->viewport()->setAutoFillBackground(false);
    scrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scrollView_->setWidget(stackView_);
    scrollView_->setGeometry(0, 0, kWidth, kHeight);
}

void CameraMicSetView::pairTapped()
{
    const QPointer<CameraMicSetView> page(this);
    const double seconds = std::chrono::duration<double>(cameraSettingTimes().pairTimeout).count();
    // Started ahead of the connection check, so that a camera that cannot be asked also ends in
    // pairTimedOut instead of a press without any result.
    ViewUtility::showLoadingWithTime(seconds, [page] {
        if (page)
            page->pairTimedOut();
    });
    const EntityPtr camera = camera_.camera();
    if (!camera || !camera->tcpDevice() || !camera_.manager()) {
        PV_LOG_INFO("Microphone pairing not sent: the camera has no control connection");
        return; // the time-out decides
    }
    // The pairing's own time-out (the indicator's) decides about a camera that stays silent.
    camera_.manager()->request(camera, kPairMicrophone, {}, cameraSettingTimes().pairTimeout + std::chrono::seconds(1),
                               [page, name = camera->deviceShortName()](devices::CameraAnswer answer) {
                                   // The request's limit lies one second after the indicator's, so
                                   // that pairTimedOut has had its turn by the time Silent comes.
                                   if (!page || answer == devices::CameraAnswer::Silent)
                                       return; // a closed dialog took its indicator with it
                                   ViewUtility::hideLoading();
                                   // The name was copied when the request went out, so the message
                                   // can still name a camera that is gone by now.
                                   page->showOutcome(name, answer);
                               });
}

void CameraMicSetView::showOutcome(const QString &camera, devices::CameraAnswer answer)
{
    if (answer == devices::CameraAnswer::Confirmed)
        ViewUtility::showToastSuccess(uikit::localized("audioMatchSuccess"));
    else
        tellCameraFailure({camera, answer, uikit::localized("audioMatchFailed")});
}

void CameraMicSetView::pairTimedOut()
{
    // A mic of 1 is the wireless row of the microphone list. Without base info the alert is shown
    // too, as nothing then speaks for a microphone in use.
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    if (info && info->mic == 1)
        return; // the camera already reports its wireless microphones in use
    ViewUtility::showFailure(uikit::localized("deviceNoWirelessMicTip"), uikit::localized("deviceNoWirelessMicAdvice"),
                             QStringLiteral("microphone pairing: no wireless microphone reported in time"));
}

} // namespace pravelo::camerasettings
