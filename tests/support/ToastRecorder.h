#pragma once
// For tests of what the user is told: every toast message shown while the recorder lives, in
// order (toasts fade and go by themselves, so they are caught as they show).

#include <QApplication>
#include <QEvent>
#include <QStringList>

#include "uikit/ToastView.h"

namespace pravelo::test {

class ToastRecorder : public QObject {
public:
    ToastRecorder() { qApp->installEventFilter(this); }
    ~ToastRecorder() override { qApp->removeEventFilter(this); }
    QStringList messages;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *toast = qobject_cast<uikit::ToastView *>(object))
                messages << toast->message();
        return false;
    }
};

} // namespace pravelo::test
