/*
 * Shows views in fixed-size windows and keeps a table of the open ones, keyed by the view's type
 * name. open either brings the listed window forward or wraps the content in a ManagedWindow and
 * lists it. A window leaves the table through forget, called when it closes, when it is destroyed
 * or by close. forget compares the window as well as the key, so a late call from an old window
 * cannot remove the entry of a newer one.
 */
#include "shell/MacWindowManager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>

namespace pravelo::shell {

namespace {

constexpr int kFallbackWidth = 100;
constexpr int kFallbackHeight = 400;

// The window around a view: says when it is about to close so the manager forgets it at once,
// before the deferred deletion.
class ManagedWindow : public QWidget {
public:
    // CustomizeWindowHint switches off the default decorations, so only the title and the close
    // button named here are asked for.
    ManagedWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

    void setWillClose(std::function<void()> willClose) { willClose_ = std::move(willClose); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        // An ignored close leaves the window open, so its entry must stay as well.
        if (event->isAccepted() && willClose_) {
            // Moved out before the call, so a further close event finds nothing to run and the
            // callback itself stays alive while it runs.
            const std::function<void()> willClose = std::move(willClose_);
            willClose_ = nullptr;
            willClose();
        }
    }

private:
    std::function<void()> willClose_;
};

} // namespace

MacWindowManager::~MacWindowManager()
{
    // Deleting a window emits destroyed, which calls forget on the table. Working on a copy, with
    // the table already empty, keeps the loop from changing what it iterates.
    const QList<QPointer<QWidget>> windows = openWindows.values();
    openWindows.clear();
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
}

QString MacWindowManager::typeName(const std::type_info &type)
{
    int status = 0;
    // The returned buffer comes from malloc, hence the free below, which also accepts null. If
    // demangling fails, the raw name serves as the key.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name;
}

void MacWindowManager::open(std::unique_ptr<MacWindow> view)
{
    if (!view)
        return;
    // typeid of the dereferenced view gives its dynamic type, so the key matches the one that
    // close<View>() and window<View>() form.
    const QString key = typeName(typeid(*view));
    // An entry whose window is already gone reads as null, so a new window is made and insert
    // replaces the stale entry.
    if (QWidget *existing = openWindows.value(key)) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return; // the new view is not used and goes with the unique_ptr
    }

    QWidget *content = view->windowContent();
    if (!content)
        return;
    const QString title = view->windowTitle();
    // Each side falls back by itself: content of 0 x 250 gets a window of 100 x 250.
    QSize size = content->size();
    if (size.width() <= 0)
        size.setWidth(kFallbackWidth);
    if (size.height() <= 0)
        size.setHeight(kFallbackHeight);

    auto *window = new ManagedWindow();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Released only after addWidget has made the content a child of the window; until then an
    // early return frees the view through the unique_ptr.
    view.release(); // owned by the content, which the window now owns
    window->setFixedSize(size);
    window->setWindowTitle(title);
    openWindows.insert(key, window);
    // Forgotten when it closes (before its deferred deletion) or is destroyed some other way.
    window->setWillClose([this, key, window] { forget(key, window); });
    connect(window, &QObject::destroyed, this, [this, key, window] { forget(key, window); });

    // On a 1920 x 1080 area at the origin, a 100 x 400 window has its centre at (49, 199) and the
    // area at (959, 539), so it moves to (910, 340).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

void MacWindowManager::forget(const QString &key, QWidget *window)
{
    auto it = openWindows.find(key);
    // When destroyed is emitted the QPointer is already null, so a null entry is accepted besides
    // a matching one.
    if (it != openWindows.end() && (it.value().isNull() || it.value().data() == window))
        openWindows.erase(it);
}

void MacWindowManager::close(const QString &typeName)
{
    if (QPointer<QWidget> window = openWindows.value(typeName)) {
        // Forgotten before closing, so the type counts as not open at once; the later call from
        // closeEvent then finds no entry.
        forget(typeName, window);
        window->close();
    }
}

QWidget *MacWindowManager::window(const QString &typeName) const
{
    return openWindows.value(typeName).data();
}

int MacWindowManager::openWindowCount() const
{
    int count = 0;
    for (const QPointer<QWidget> &window : openWindows)
        count += window ? 1 : 0;
    return count;
}

} // namespace pravelo::shell
