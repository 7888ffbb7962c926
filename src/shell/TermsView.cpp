/*
 * Builds the welcome panel and acts on its two buttons. The constructor composes the translated
 * description, locates both titles in it, turns the found ranges into HTML anchors and places the
 * child widgets by fixed coordinates. Confirming runs the owner's block and then the guide;
 * cancelling asks the main window to quit. showTermsAlert puts the panel into a dialog and
 * supplies the block that records the acceptance, so the panel itself knows nothing of storage or
 * of its dialog.
 */
#include "shell/TermsView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBrowser>

#include <algorithm>
#include <tuple>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/SiteLinks.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

using namespace pravelo::uikit;

namespace {

constexpr const char *kDescriptionColor = "#949597";
constexpr const char *kCancelColor = "#3BABF5";
constexpr const char *kLinkColor = "#3BABF5";
constexpr int kButtonWidth = 132;
constexpr int kButtonHeight = 32;
constexpr int kButtonInset = 32;
constexpr int kButtonBottom = 48;

// A round-ended button: the cancel button outlined, the confirm button filled with the gradient.
class PillButton : public RectButton {
public:
    PillButton(bool filled, const QString &title, QWidget *parent)
        : RectButton(QRect(), parent), filled_(filled)
    {
        QFont font = this->font();
        font.setPixelSize(16);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::ButtonText, filled ? QColor(Qt::white) : colorFromHexString(kCancelColor));
        setPalette(palette);
        setText(title);
        setFixedSize(kButtonWidth, kButtonHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Paints the whole button without the base class, so the title, font and text colour set in
    // the constructor appear only because they are read back here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = kButtonHeight / 2.0;
        if (filled_) {
            // The gradient runs from the top down, as the design's angle of 270 does.
            QLinearGradient gradient(0, 0, 0, height());
            gradient.setColorAt(0, colorFromHexString("#5B81FF"));
            gradient.setColorAt(1, colorFromHexString("#84CCE6"));
            QPainterPath pill;
            pill.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(pill, gradient);
        } else {
            // A pen is centred on its path: 2 pixels wide on a rectangle drawn in by 1, it covers
            // the outermost 2 pixels and is not clipped at the widget's edge.
            painter.setPen(QPen(colorFromHexString(kCancelColor), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool filled_;
};

} // namespace

// For the format "Read %1 and %2" with the titles "Terms" and "Privacy" the text becomes "Read
// Terms and Privacy", with the agreement at 5 for 5 characters and the policy at 15 for 7. The
// titles are searched in the finished text, because inserting one title shifts whatever follows
// it.
TermsView::Description TermsView::composeDescription(const QString &format, const QString &agreement,
                                                     const QString &privacy)
{
    Description d;
    d.text = QString(format).replace(QStringLiteral("%1"), agreement).replace(QStringLiteral("%2"), privacy);
    // Searching for an empty title would succeed at position 0 and pass for a link of no length;
    // returning here leaves both starts at -1.
    if (agreement.isEmpty() || privacy.isEmpty())
        return d;
    d.agreementAt = d.text.indexOf(agreement);
    d.privacyAt = d.text.indexOf(privacy);
    d.agreementLength = agreement.size();
    d.privacyLength = privacy.size();
    // Two titles that overlap cannot both be links.
    if (d.complete()) {
        const auto [first, firstLength, second]
            = d.agreementAt < d.privacyAt ? std::tuple(d.agreementAt, d.agreementLength, d.privacyAt)
                                          : std::tuple(d.privacyAt, d.privacyLength, d.agreementAt);
        // Titles that merely touch stay links. If both titles are "Terms" at 5, the first ends at
        // 10, past the second's start at 5, so the policy loses its link and the description
        // counts as incomplete.
        if (first + firstLength > second)
            d.privacyAt = -1;
    }
    return d;
}

// Copies the plain stretch before each link, then the link, then the tail, which needs the links
// sorted by position. In "Read Terms and Privacy" done moves from 0 to 10 and then to 22. Each
// piece is escaped on its own, so a & or < in a translation shows as typed and only the tags added
// here act as markup.
QString TermsView::Description::html(const QUrl &agreement, const QUrl &privacy) const
{
    struct Link {
        qsizetype at;
        qsizetype length;
        QUrl url;
    };
    QList<Link> links;
    for (const Link &link : {Link{agreementAt, agreementLength, agreement}, Link{privacyAt, privacyLength, privacy}})
        if (link.at >= 0)
            links.append(link);
    std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.at < b.at; });
    QString out;
    qsizetype done = 0;
    for (const Link &link : links) {
        out += text.mid(done, link.at - done).toHtmlEscaped();
        // One arg() call with all values fills the markers in a single pass; chained calls would
        // take a percent escape in the encoded address, such as %20, for another marker.
        out += QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                   .arg(link.url.toString(QUrl::FullyEncoded).toHtmlEscaped(), QString::fromLatin1(kLinkColor),
                        text.mid(link.at, link.length).toHtmlEscaped());
        done = link.at + link.length;
    }
    out += text.mid(done).toHtmlEscaped();
    return QStringLiteral("<div align=\"center\" style=\"color:%1\">%2</div>")
        .arg(QString::fromLatin1(kDescriptionColor), out);
}

TermsView::TermsView(uikit::NewUserGuideManger *guide, const QRect &frame, QWidget *parent)
    : QWidget(parent), guide_(guide)
{
    setGeometry(frame);
    setFixedSize(frame.size());

    QLabel *title = boldTitleLabel(this);
    QFont titleFont = title->font();
    titleFont.setBold(false);
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    title->setText(L10n::appWelcome.text());
    title->setGeometry(0, 48, width(), lineHeight(titleFont));

    const Description description = composeDescription(
        L10n::appWelcomDesc.text(), L10n::appServiceAgreement.text(), L10n::appPrivacyPolicy.text());
    // Without a title to link the text is shown plain, and the buttons stay: a panel without them
    // would leave the user no way on or out.
    if (!description.complete())
        PV_LOG_WARN("terms: a link title is missing from the welcome text; it is shown without that link");

    descriptionView_ = new QTextBrowser(this);
    descriptionView_->setObjectName(QStringLiteral("termsDescription"));
    // Left on, the browser widget would load a clicked address into itself and replace the
    // description; anchorClicked is emitted either way.
    descriptionView_->setOpenLinks(false);
    descriptionView_->setOpenExternalLinks(false);
    descriptionView_->setFrameShape(QFrame::NoFrame);
    descriptionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    descriptionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparent(descriptionView_);
    QFont descriptionFont = descriptionView_->font();
    descriptionFont.setPixelSize(12);
    descriptionView_->setFont(descriptionFont);
    descriptionView_->setHtml(description.html(SiteLinks::page(SiteLinks::kTermsPath),
                                               SiteLinks::page(SiteLinks::kPrivacyPath)));
    descriptionView_->setGeometry(24, 48 + 22 + 27, width() - 48, 100);
    // The page opens in the browser; the panel stays as it is.
    connect(descriptionView_, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        QDesktopServices::openUrl(url);
    });

    cancelButton_ = new PillButton(false, L10n::baseCancel.text(), this);
    cancelButton_->setObjectName(QStringLiteral("termsCancel"));
    cancelButton_->move(kButtonInset, height() - kButtonBottom - kButtonHeight);
    connect(cancelButton_, &QPushButton::clicked, this, &TermsView::decline);

    confirmButton_ = new PillButton(true, L10n::baseConfirm.text(), this);
    confirmButton_->setObjectName(QStringLiteral("termsConfirm"));
    confirmButton_->move(width() - kButtonInset - kButtonWidth, height() - kButtonBottom - kButtonHeight);
    connect(confirmButton_, &QPushButton::clicked, this, &TermsView::accept);
}

TermsView::~TermsView()
{
    PV_LOG_DEBUG("TermsView deinit");
}

void TermsView::decline()
{
    // A missing main window, or one of another class, makes the cast null; the event loop is then
    // ended directly.
    if (auto *window = qobject_cast<MainWindowController *>(ViewUtility::mainWindow()))
        window->actionQuit();
    else
        QCoreApplication::exit(0);
}

void TermsView::accept()
{
    // The owner's block closes the dialog only on a later turn of the event loop, so this view is
    // still whole here; the guide starts with or without a block.
    if (tapBlock)
        tapBlock();
    if (guide_)
        guide_->start();
}

AlertView *showTermsAlert(uikit::NewUserGuideManger *guide)
{
    auto *alert = new AlertView;
    auto *terms = new TermsView(guide);
    const QPointer<AlertView> weakAlert(alert);
    // The block holds the dialog weakly: if the dialog is already gone, the acceptance is still
    // stored and only the dismissal is skipped. Storing and syncing come first, so they do not
    // depend on the dialog.
    terms->tapBlock = [weakAlert] {
        auto &store = platform::UserDefaults::standard();
        store.setValue(QString::fromLatin1(AppDelegate::kTermsKey), 1);
        store.sync();
        if (weakAlert)
            weakAlert->dismiss();
    };
    alert->show(QString(), QString(), terms, AlertViewTitleType::nomal, AlertViewButtonType::noButton,
                TermsView::kWidth);
    return alert;
}

} // namespace pravelo::shell
