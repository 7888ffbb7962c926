#pragma once
// The content of the about dialog: the application's icon, name and version, a line of three
// links (terms of service and privacy policy on the maker's site, the open-source licences
// delivered with the program), the rights line and the copyright notice ending with this year.

#include <QLabel>
#include <QString>

#include "uikit/BaseView.h"

namespace pravelo::shell {

class AboutUsView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int viewWidth = 342;
    static constexpr int viewHeight = 352;
    // The link value of the licences, which open as a local file rather than a web page.
    static constexpr const char *kLicenceLink = "2";
    // The delivered licence page and the name of its copy in the cache folder.
    static constexpr const char *kLicenceResource = ":/license.html";
    static constexpr const char *kLicenceFileName = "license.html";

    // The notice ends with `currentYear` (this year in the user's calendar unless a test says).
    explicit AboutUsView(QWidget *parent = nullptr);
    AboutUsView(int currentYear, QWidget *parent);

    QLabel *iconView() const { return iconView_; }
    QLabel *titleLable() const { return titleLable_; }
    QLabel *versionLable() const { return versionLable_; }
    QLabel *licenseLable() const { return licenseLable_; }
    QLabel *companyLabel() const { return companyLabel_; }
    QLabel *copyrightLabel() const { return copyrightLabel_; }

    // What a click on a link does: the licences open as a local copy of the delivered page, any
    // other link is a web page opened in the browser.
    void openLink(const QString &link);

    // The copy of the licence page in the cache folder, written when missing or different;
    // empty when it cannot be written.
    static QString licenceFile();

private:
    void layoutParts();

    QString service_;
    QString privice_;
    QString licence_;
    QLabel *iconView_;
    QLabel *titleLable_;
    QLabel *versionLable_;
    QLabel *licenseLable_;
    QLabel *companyLabel_;
    QLabel *copyrightLabel_;
};

} // namespace pravelo::shell
