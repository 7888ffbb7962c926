/*
 * Lays out the title bar and keeps its readout current. The constructor builds the widgets and
 * starts a one-second timer; each tick runs refreshReadout(), which fills one TitleReadout and
 * sets the label from its rich text, while readoutText() derives the plain words from the same
 * value. Both forms come from readoutRuns(), so they share their wording. A language change
 * retitles and refits the buttons at once; the readout's labels follow on the next tick, when the
 * text is built again.
 */
#include "shell/WindowTitlebar.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <cmath>

#include "devices/CPUTool.h"
#include "output/jobs/QVGlobalManger.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/RectButton.h"

namespace pravelo::shell {

using namespace pravelo::uikit;

namespace {

constexpr const char *kSeparatorColor = "#31446A";
constexpr const char *kLabelGray = "#808080";
constexpr double kImagePadding = 10;
constexpr double kTitlePadding = 5;
constexpr double kTitlebarButtonMargin = 10;
constexpr int kButtonFontPx = 14;
constexpr int kReadoutFontPx = 12;

// The readout as runs of (colour, text), shared by the plain and the rich form.
QList<QPair<QString, QString>> readoutRuns(const TitleReadout &r)
{
    const QString white = QStringLiteral("#FFFFFF");
    const QString gray = QString::fromLatin1(kLabelGray);
    QList<QPair<QString, QString>> runs{{gray, QStringLiteral("CPU: ")},
                                        {white, QString::asprintf("%.2f%%", static_cast<double>(r.cpuRate))}};
    // A load of 12.34 alone gives two runs; while live, 4.5 Mbps and 30 fps add four more, with
    // the values "4.50 Mbps" and "30 fps". The tabs travel with the gray labels, so joining the
    // runs needs no separator.
    if (r.living) {
        runs.append({gray, QStringLiteral("\t\t") + L10n::titleBit.text() + QStringLiteral(": ")});
        runs.append({white, QString::asprintf("%.2f Mbps", r.bitMbps)});
        runs.append({gray, QStringLiteral("\t\t") + L10n::titleFps.text() + QStringLiteral(": ")});
        runs.append({white, QString::asprintf("%d fps", r.fps)});
    }
    return runs;
}

} // namespace

QString TitleReadout::plainText() const
{
    QString text;
    for (const auto &run : readoutRuns(*this))
        text += run.second;
    return text;
}

QString TitleReadout::richText() const
{
    // Rich text collapses tabs; pre-formatted white space keeps them.
    QString html = QStringLiteral("<span style=\"white-space:pre\">");
    // Both arguments are filled in one pass, so a percent sign in the text is not taken for a
    // place marker; escaping keeps an "&" or "<" in a translated label from being read as markup.
    for (const auto &run : readoutRuns(*this))
        html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(run.first, run.second.toHtmlEscaped());
    return html + QStringLiteral("</span>");
}

// Keeps `jobs` as a plain pointer that each tick reads, so it must be null or outlive the bar.
WindowTitlebar::WindowTitlebar(const QRect &frame, QWidget *parent, output::QVGlobalManger *jobs,
                               std::function<void(int)> showGlobalSettings,
                               std::function<void(QWidget *anchor)> showAppMenu)
    : QWidget(parent), jobs_(jobs)
{
    setGeometry(frame);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("titlebarLogo"));
    const QPixmap logoImage = appImage(QStringLiteral("home_appicon"));
    if (logoImage.isNull())
        PV_LOG_ERROR("title bar: the logo \"home_appicon\" is missing from the resources");
    logo->setPixmap(logoImage);
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedWidth(kLogoWidth);

    moreButton_ = makeButton(L10n::commonMore.text(), QStringLiteral("home_more"));
    settingButton_ = makeButton(L10n::baseSet.text(), QStringLiteral("home_setting"));

    separator_ = new QWidget(this);
    separator_->setObjectName(QStringLiteral("titlebarSeparator"));
    separator_->setFixedWidth(1);
    separator_->setAutoFillBackground(true);
    QPalette separatorPalette = separator_->palette();
    separatorPalette.setColor(QPalette::Window, QColor(QString::fromLatin1(kSeparatorColor)));
    separator_->setPalette(separatorPalette);

    cpuRateLabel_ = new QLabel(this);
    cpuRateLabel_->setTextFormat(Qt::RichText);
    QFont readoutFont = cpuRateLabel_->font();
    readoutFont.setPixelSize(kReadoutFontPx);
    cpuRateLabel_->setFont(readoutFont);
    cpuRateLabel_->setAlignment(Qt::AlignVCenter | Qt::AlignRight);

    // Right to left: logo, more, settings, a gap of 24, the separator (10 in from the top and the
    // bottom), a gap of 24, the readout.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Takes up the spare width, which pushes everything added after it to the right edge; widgets
    // go in from left to right, so the logo comes last.
    row->addStretch(1);
    row->addWidget(cpuRateLabel_);
    row->addSpacing(kSeparatorGap);
    // The margins of this column shorten the separator: in a bar 60 high it is 60 - 10 - 10 = 40
    // high.
    auto *separatorColumn = new QVBoxLayout;
    separatorColumn->setContentsMargins(0, kSeparatorInset, 0, kSeparatorInset);
    separatorColumn->addWidget(separator_);
    row->addLayout(separatorColumn);
    row->addSpacing(kSeparatorGap);
    row->addWidget(settingButton_);
    row->addWidget(moreButton_);
    row->addWidget(logo);

    connect(moreButton_, &QPushButton::clicked, this, [this, open = std::move(showAppMenu)] {
        if (open)
            open(moreButton_);
    });
    connect(settingButton_, &QPushButton::clicked, this, [open = std::move(showGlobalSettings)] {
        if (open)
            open(0);
    });

    readoutTimer_ = new QTimer(this);
    readoutTimer_->setInterval(1000);
    connect(readoutTimer_, &QTimer::timeout, this, &WindowTitlebar::refreshReadout);
    // The first timeout comes only after a full interval, so the label is filled here.
    refreshReadout();
    readoutTimer_->start();
}

RectButton *WindowTitlebar::makeButton(const QString &title, const QString &imageName)
{
    auto *button = new RectButton(QRect(), this);
    const QPixmap image = appImage(imageName);
    button->setIcon(QIcon(image));
    // The size is in logical pixels: an image 40 pixels wide with a device pixel ratio of 2 gives
    // an icon 20 wide.
    button->setIconSize(image.deviceIndependentSize().toSize());
    QFont font = button->font();
    font.setPixelSize(kButtonFontPx);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    button->setText(title);
    button->setHorizontalImagePadding(kImagePadding);
    button->setHorizontalTitlePadding(kTitlePadding);
    // Comes after the font, the icon size and the title, since fitWidth() measures all three.
    fitWidth(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding); // top to bottom of the bar
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The width follows the title of the language shown: a width kept from a language with shorter
// words would cut the last letters off ("Setting" for "Settings" after Japanese).
void WindowTitlebar::fitWidth(RectButton *button)
{
    const double titleWidth = QFontMetricsF(button->font()).horizontalAdvance(button->text());
    // A title 50.3 wide with a 20-wide icon needs 50.3 + 20 + 10 + 5 + 10 = 95.3, rounded up to 96
    // because a widget's width is whole and rounding down would clip the title's room.
    button->setFixedWidth(static_cast<int>(std::ceil(titleWidth + button->iconSize().width() + kImagePadding
                                                     + kTitlePadding + kTitlebarButtonMargin)));
}

void WindowTitlebar::retitleButtons()
{
    moreButton_->setText(L10n::commonMore.text());
    settingButton_->setText(L10n::baseSet.text());
    // Only after the new titles are set, because the width is measured from the button's current
    // text.
    fitWidth(moreButton_);
    fitWidth(settingButton_);
}

void WindowTitlebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retitleButtons();
    QWidget::changeEvent(event);
}

void WindowTitlebar::refreshReadout()
{
    readout_.cpuRate = devices::CPUTool::usageRate();
    // No running push, no figures: a live stream whose every push failed shows none.
    readout_.living = jobs_ && jobs_->livePushing();
    // Relies on the line above: living is true only with a non-null jobs_, so the pointer is not
    // followed otherwise, and zero replaces the figures of a stream that has ended.
    readout_.bitMbps = readout_.living ? jobs_->realtimeBit() : 0;
    readout_.fps = readout_.living ? jobs_->realtimeFps() : 0;
    cpuRateLabel_->setText(readout_.richText());
}

} // namespace pravelo::shell
