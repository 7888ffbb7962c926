/*
 * Plays one recording from a camera through a local relay, with the player's signals driving the
 * controls. load checks the address, has the relay stand in for it and gives the player the
 * relay's address; playback waits for togglePlay. Button, slider and time label are updated from
 * what the player reports, not from the click, so they also follow changes the user did not make.
 * Seeking runs the other way, from the slider's user-only signals to the player, which keeps the
 * two directions from feeding each other.
 */
#include "screen/SdCardRecordPlayView.h"

#include "screen/CameraFileInput.h"
#include "screen/CameraMediaRelay.h"
#include "screen/SdCardDeviceRecordItem.h"

#include "platform/Log.h"
#include "uikit/CustomButton.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"

#include <QLabel>
#include <QSlider>
#include <QUrl>
#include <QVideoWidget>

namespace pravelo::screen {

namespace {

constexpr int kPlaySide = 12;
constexpr int kPlayButtonSide = 28;
constexpr int kTimeWidth = 150;
const QString kPlaySymbol = QStringLiteral("▶");
const QString kPauseSymbol = QStringLiteral("❚❚");

// Cuts to whole seconds and treats a negative time as zero: 65999 ms is shown as 65 s.
QString clockText(qint64 ms)
{
    return SdCardDeviceRecordItem::timeText(static_cast<std::uint64_t>(std::max<qint64>(0, ms) / 1000));
}

} // namespace

void SdCardRecordPlayView::chooseMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", kMediaBackend);
}

// player_ is initialized first, and the comma expression picks the back end before the
// QMediaPlayer is created, as a later choice would have no effect. The widgets, player and relay
// are children of this view, which deletes them.
SdCardRecordPlayView::SdCardRecordPlayView(QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), player_((chooseMediaBackend(), new QMediaPlayer(this))),
      playerView_(new QVideoWidget(this)),
      playButton_(new uikit::CustomButton(QRect(), kPlaySymbol, Qt::white, Qt::white, QPixmap(), QPixmap(), this)),
      positionSlider_(new QSlider(Qt::Horizontal, this)), timeLabel_(uikit::whiteLabel(this)),
      relay_(new CameraMediaRelay(this))
{
    setupUI();
    player_->setVideoOutput(playerView_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &SdCardRecordPlayView::showState);
    connect(player_, &QMediaPlayer::positionChanged, this, &SdCardRecordPlayView::showPosition);
    // The range is set before the position is shown because QSlider clamps its value to the range;
    // with the initial 0 to 0 the handle would stay at the left. Calling showPosition also
    // refreshes the total time while the position stands still.
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 durationMs) {
        positionSlider_->setRange(0, static_cast<int>(std::min<qint64>(durationMs, INT_MAX)));
        showPosition(player_->position());
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [](QMediaPlayer::Error, const QString &message) {
        PV_LOG_ERROR("SdCardRecordPlayView: the recording cannot be played: {}", message.toStdString());
    });
    connect(playButton_, &uikit::CustomButton::clicked, this, &SdCardRecordPlayView::togglePlay);
    // sliderMoved comes only from a drag, never from setValue, so the position updates in
    // showPosition cause no seek.
    connect(positionSlider_, &QSlider::sliderMoved, player_, &QMediaPlayer::setPosition);
    // At this signal sliderPosition() already holds the new place while value() is still the old
    // one. SliderMove is left out because sliderMoved has handled the drag.
    connect(positionSlider_, &QSlider::actionTriggered, this, [this](int action) {
        // A click on the groove or a key moves the slider without a drag.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            player_->setPosition(positionSlider_->sliderPosition());
    });
}

// Runs while the child widgets and the relay still exist, so a state change raised by stop() still
// finds its button.
SdCardRecordPlayView::~SdCardRecordPlayView()
{
    player_->stop();
    player_->setSource(QUrl());
}

void SdCardRecordPlayView::setupUI()
{
    setFixedSize(kWidth, kHeight);
    // A plain child widget does not paint its palette's window color unless this is on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(uikit::MacroColor::panelBackground));
    setPalette(palette);

    const int stripTop = kHeight - kControlsHeight;
    playerView_->setGeometry(0, 0, kWidth, stripTop);
    playButton_->setAlignment(Qt::AlignHCenter);
    playButton_->setGeometry(kPlaySide, stripTop + (kControlsHeight - kPlayButtonSide) / 2, kPlayButtonSide, kPlayButtonSide);
    const int sliderLeft = kPlaySide + kPlayButtonSide + kPlaySide;
    const int timeLeft = kWidth - kPlaySide - kTimeWidth;
    // With the constants above, the slider starts at 12 + 28 + 12 = 52 and the time at 720 - 12 -
    // 150 = 558, leaving the slider 558 - 12 - 52 = 494 wide.
    positionSlider_->setGeometry(sliderLeft, stripTop, timeLeft - kPlaySide - sliderLeft, kControlsHeight);
    positionSlider_->setRange(0, 0);
    timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel_->setGeometry(timeLeft, stripTop, kTimeWidth, kControlsHeight);
    showPosition(0);
}

bool SdCardRecordPlayView::load(const QString &urlString, const QString &cameraHost)
{
    // A refusal returns before relay and player are touched, so a recording loaded earlier stays
    // in the player.
    if (const QString refusal = cameraMediaRefusal(urlString, cameraHost); !refusal.isEmpty()) {
        PV_LOG_ERROR("SdCardRecordPlayView: the recording is refused: {}", refusal.toStdString());
        return false;
    }
    // Through the relay: the player would follow the camera's redirects anywhere.
    const QUrl relayed = relay_->relay(QUrl(urlString));
    if (relayed.isEmpty())
        return false;
    player_->setSource(relayed);
    return true;
}

QUrl SdCardRecordPlayView::recordingUrl() const
{
    return player_->source().isEmpty() ? QUrl() : relay_->cameraUrl();
}

void SdCardRecordPlayView::togglePlay()
{
    if (player_->source().isEmpty())
        return;
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else
        player_->play();
}

void SdCardRecordPlayView::showState(QMediaPlayer::PlaybackState state)
{
    // Paused and stopped both show the play symbol, so the button also turns back when the
    // recording reaches its end.
    playButton_->setTitle(state == QMediaPlayer::PlayingState ? kPauseSymbol : kPlaySymbol);
}

void SdCardRecordPlayView::showPosition(qint64 positionMs)
{
    // While the user holds the handle, playback must not pull it away; the time label keeps
    // running. QSlider takes an int, hence the cap at INT_MAX milliseconds, about 24.8 days.
    if (!positionSlider_->isSliderDown())
        positionSlider_->setValue(static_cast<int>(std::min<qint64>(positionMs, INT_MAX)));
    timeLabel_->setText(clockText(positionMs) + QStringLiteral(" / ") + clockText(player_->duration()));
}

} // namespace pravelo::screen
