#pragma once
// The studio's one main window. Its content, the home layout, fills the central view.

#include <QMainWindow>

class QAction;

namespace pravelo::shell {

class MainWindowController : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1280;
    static constexpr int kMinimumHeight = 692;

    explicit MainWindowController(QWidget *parent = nullptr);

    // Brings the main window to the front with the keyboard focus.
    void actionOpen();
    // Ends the application's event loop; nothing is cleaned up first (the entry point stops the
    // studio's media once the loop has ended: AppDelegate::applicationWillTerminate).
    void actionQuit();

    QAction *quitAction() const { return quitAction_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QAction *quitAction_ = nullptr;
};

} // namespace pravelo::shell
