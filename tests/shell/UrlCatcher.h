#pragma once
// Catches what the interface hands to the desktop's browser or file manager: while it lives, every
// "file", "http" and "https" address opened through QDesktopServices lands in `opened` instead.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace pravelo::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace pravelo::test
