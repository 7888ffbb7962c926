/*
 * Builds the fixed-size about panel and answers clicks on its links. The constructor fills the
 * labels first and then calls layoutParts, which stacks them by heights measured from those texts.
 * The links are HTML in one label; a click goes to openLink, which hands a web address straight to
 * the desktop but sends the licences through licenceFile first, so that a current copy is on disk
 * before it is opened.
 */
#include "shell/AboutUsView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "shell/SettingLanternCell.h"
#include "shell/SiteLinks.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;

namespace {

constexpr int iconSide = 64;
constexpr int firstCopyrightYear = 2024;
const char *const linkColor = "#3BABF5";
const char *const separatorText = "&nbsp;&nbsp;|&nbsp;&nbsp;";

// A link whose title stays on one line: a line that wraps breaks between links.
QString linkHtml(const QString &title, const QString &target)
{
    QString unbroken = title.toHtmlEscaped();
    // Escaping comes first, because the ampersands of the inserted entities would otherwise be
    // escaped and shown as text. Spaces become no-break spaces and hyphens U+2011, so "Open-source
    // licence" offers no place to wrap.
    unbroken.replace(QLatin1Char(' '), QStringLiteral("&nbsp;")).replace(QLatin1Char('-'), QChar(0x2011));
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
        .arg(target.toHtmlEscaped(), QString::fromLatin1(linkColor), unbroken);
}

QLabel *centredLabel(QWidget *parent, int pixelSize, const QColor &color)
{
    QLabel *label = settingLabel(parent, pixelSize, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

AboutUsView::AboutUsView(QWidget *parent)
    : AboutUsView(QDate::currentDate().year(), parent)
{
}

AboutUsView::AboutUsView(int currentYear, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, viewWidth, viewHeight), parent),
      service_(L10n::appServiceAgreement.text()),
      privice_(L10n::appPrivacyPolicy.text()),
      licence_(L10n::appOpensourceLicense.text()),
      iconView_(uikit::makeClearImageView(this)),
      titleLable_(centredLabel(this, 16, Qt::white)),
      versionLable_(centredLabel(this, 14, Qt::white)),
      licenseLable_(centredLabel(this, 12, uikit::colorFromHexString(linkColor))),
      companyLabel_(centredLabel(this, 12, uikit::colorFromHexString(uikit::MacroColor::darkGrayText))),
      copyrightLabel_(centredLabel(this, 12, uikit::colorFromHexString(uikit::MacroColor::darkGrayText)))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(viewWidth, viewHeight);
    iconView_->setPixmap(uikit::appImage(QStringLiteral("more_appIcon")));
    iconView_->setScaledContents(true);
    titleLable_->setText(QStringLiteral("PRAVELO"));
    versionLable_->setText(QStringLiteral("v") + QCoreApplication::applicationVersion());

    const QString separator = QString::fromLatin1(separatorText);
    licenseLable_->setTextFormat(Qt::RichText);
    licenseLable_->setWordWrap(true); // three links are wider than the panel in some languages
    licenseLable_->setText(QStringLiteral("<span style=\"color:%1\">").arg(QString::fromLatin1(linkColor))
                           + linkHtml(service_, SiteLinks::page(SiteLinks::kTermsPath).toString()) + separator
                           + linkHtml(privice_, SiteLinks::page(SiteLinks::kPrivacyPath).toString()) + separator
                           + linkHtml(licence_, QString::fromLatin1(kLicenceLink)) + QStringLiteral("</span>"));
    // Links react to the mouse, but the text cannot be selected. With external opening off, the
    // label emits linkActivated instead of opening the target itself, which lets openLink treat
    // the licence value differently.
    licenseLable_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    licenseLable_->setOpenExternalLinks(false);
    connect(licenseLable_, &QLabel::linkActivated, this, &AboutUsView::openLink);

    companyLabel_->setText(L10n::appAllRightsReserved.text());
    // A range appears only after the first year: 2026 gives "2024-2026", 2024 gives "2024", and a
    // clock set to 2023 gives "2023" rather than a backward range.
    const QString years = currentYear > firstCopyrightYear
                              ? QStringLiteral("%1-%2").arg(firstCopyrightYear).arg(currentYear)
                              : QString::number(currentYear);
    copyrightLabel_->setText(QStringLiteral("Copyright \u00A9 %1 Tovan").arg(years));
    layoutParts();
}

void AboutUsView::layoutParts()
{
    const auto place = [this](QLabel *label, int top) {
        // A wrapping label takes the height its text needs at the panel's width; a single-line one
        // is capped at 20 pixels. The returned bottom edge is where the next gap starts, so a
        // second row of links pushes the lines below it down.
        const int height = label->wordWrap() ? label->heightForWidth(viewWidth) : std::min(20, label->sizeHint().height());
        label->setGeometry(0, top, viewWidth, height);
        return top + height;
    };
    iconView_->setGeometry((viewWidth - iconSide) / 2, 57, iconSide, iconSide);
    int bottom = place(titleLable_, 57 + iconSide + 17);
    bottom = place(versionLable_, bottom + 17);
    bottom = place(licenseLable_, bottom + 48);
    bottom = place(companyLabel_, bottom + 21);
    place(copyrightLabel_, bottom + 11);
}

void AboutUsView::openLink(const QString &link)
{
    if (link != QLatin1String(kLicenceLink)) {
        QDesktopServices::openUrl(QUrl(link));
        return;
    }
    // A browser cannot open a page compiled into the program: it opens a copy in the cache folder.
    const QString file = licenceFile();
    if (!file.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

QString AboutUsView::licenceFile()
{
    QFile delivered(QString::fromLatin1(kLicenceResource));
    if (!delivered.open(QIODevice::ReadOnly)) {
        PV_LOG_ERROR("AboutUsView: the delivered licence page is missing");
        return {};
    }
    const QByteArray page = delivered.readAll();
    const QString path = QDir(platform::AppPaths::cacheDir()).filePath(QString::fromLatin1(kLicenceFileName));
    QFile existing(path);
    // Comparing the whole content, not mere existence, replaces a copy that differs from the
    // delivered page and avoids a write when nothing changed.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == page)
        return path;
    // Releases the old file before it is replaced, since some platforms refuse to rename over an
    // open file; closing one that never opened does nothing.
    existing.close();
    QSaveFile copy(path);
    // The data goes to a temporary file that takes the final name only on commit, so a failed or
    // short write leaves the previous copy untouched.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(page) != page.size() || !copy.commit()) {
        PV_LOG_ERROR("AboutUsView: cannot write the licence page to {}: {}", path.toStdString(),
                     copy.errorString().toStdString());
        return {};
    }
    return path;
}

} // namespace pravelo::shell
