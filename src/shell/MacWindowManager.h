#pragma once
// Opens a view in a window of its own, at most one window per kind of view, and forgets the
// window when it closes. The main window owns one; the windows still open go with it. Main thread
// only.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <typeinfo>

namespace pravelo::shell {

// A view that can be shown in a window of its own. The adopter is normally the content widget
// itself; whatever windowContent() returns must own the adopter (be it or one of its parents),
// because the window takes the content and with it the view.
class MacWindow {
public:
    virtual ~MacWindow() = default;
    virtual QString windowTitle() const = 0;
    virtual QWidget *windowContent() = 0;
};

class MacWindowManager : public QObject {
    Q_OBJECT
public:
    MacWindowManager() = default;
    ~MacWindowManager() override;

    // Opens the view in a new, centred window sized to the view (100 wide or 400 high where the
    // view's own size is not positive), titled and closable but neither resizable nor
    // minimisable. When a window for the view's type is open, that window comes to the front
    // and the view passed in is dropped.
    void open(std::unique_ptr<MacWindow> view);

    // Closes the window of a kind of view, if one is open.
    void close(const QString &typeName);
    template <class View> void close() { close(typeName(typeid(View))); }

    // The open window of a kind of view, or nullptr.
    QWidget *window(const QString &typeName) const;
    template <class View> QWidget *window() const { return window(typeName(typeid(View))); }
    int openWindowCount() const;

    // The readable name of a type ("VirtualCameraSettingView"), the key of openWindows.
    static QString typeName(const std::type_info &type);

private:
    void forget(const QString &key, QWidget *window);

    // The open window of each kind of view, by type name. The manager owns them: a window is
    // deleted once it has closed.
    QHash<QString, QPointer<QWidget>> openWindows;
};

} // namespace pravelo::shell
