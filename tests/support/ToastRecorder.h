#pragma once
// For tests of what the user is told: every toast message and every alert's title shown while the
// recorder lives, in order (toasts fade and go by themselves, so they are caught as they show).

#include <QApplication>
#include <QEvent>
#include <QStringList>

#include "uikit/AlertView.h"
#include "uikit/ToastView.h"

#include <QLabel>

namespace pravelo::test {

class ToastRecorder : public QObject {
public:
    ToastRecorder() { qApp->installEventFilter(this); }
    ~ToastRecorder() override { qApp->removeEventFilter(this); }
    QStringList messages;
    QStringList alerts;        // the alerts' titles
    QStringList alertMessages; // and their messages, in the same order

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
        {
            if (auto *toast = qobject_cast<uikit::ToastView *>(object))
                messages << toast->message();
            else if (auto *alert = qobject_cast<uikit::AlertView *>(object); alert && alert->titleLabel()) {
                alerts << alert->titleLabel()->text();
                alertMessages << (alert->messageLabel() ? alert->messageLabel()->text() : QString());
            }
        }
        return false;
    }
};

} // namespace pravelo::test
