#pragma once
// Base classes of the interface's views, screens and labels. Every view is built in code.

#include <QLabel>
#include <QWidget>

namespace pravelo::uikit {

// The base of the interface's custom views. Connections a view makes for its own lifetime use the
// view as their context object, so they end when the view goes.
class BaseView : public QWidget {
    Q_OBJECT
public:
    explicit BaseView(QWidget *parent = nullptr);
    explicit BaseView(const QRect &frame, QWidget *parent = nullptr);
};

// The base of the screens: a plain view on the 1280 x 720 design canvas.
class BaseViewController : public QWidget {
    Q_OBJECT
public:
    explicit BaseViewController(QWidget *parent = nullptr);
};

// A label: no frame, no background of its own, not editable.
class BaseLabel : public QLabel {
    Q_OBJECT
public:
    explicit BaseLabel(QWidget *parent = nullptr);
    explicit BaseLabel(const QRect &frame, QWidget *parent = nullptr);
};

} // namespace pravelo::uikit
