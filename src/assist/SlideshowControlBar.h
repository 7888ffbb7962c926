#pragma once
// The output pane's one bar for the slideshow the user last picked: "<title>: n/m" on the left and
// four buttons on the right, right to left: back to the first picture (tag 4), next (3),
// previous (2), play/pause (1, on = playing). A tap goes to the delegate with the bound material's
// uid (viewUid); nothing while no slideshow is bound (-1) or without a delegate. The bar only
// shows what the owner writes into it; the owner does the stepping.
//
// Threads: GUI thread only.

#include <QWidget>

#include <memory>

namespace pravelo::uikit {
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

class SlideshowControlBarDelegate {
public:
    virtual ~SlideshowControlBarDelegate() = default;
    virtual void showFirstSlide(int uid) = 0;
    virtual void showPreviousSlide(int uid) = 0;
    virtual void showNextSlide(int uid) = 0;
    virtual void setSlideshowPlaying(int uid, bool play) = 0;
};

class SlideshowControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kButtonSide = 24;
    static constexpr int kButtonGap = 40;
    enum Tag { playTag = 1, previousTag = 2, nextTag = 3, firstTag = 4 };

    explicit SlideshowControlBar(QWidget *parent = nullptr);

    int viewUid = -1;
    std::weak_ptr<SlideshowControlBarDelegate> delegate;

    // The position text, "0/0" at first; setText also shows it in the label.
    QString text() const { return text_; }
    void setText(const QString &text);
    uikit::RectTextField *slideshowImageLabel() const { return slideshowImageLabel_; }
    uikit::RectTextField *titleLabel() const { return titleLabel_; }
    // The button with the tag; null for another tag.
    uikit::RectButton *buttonWithTag(int tag) const;

    // "<current + 1>/<count>".
    static QString positionText(int currentIndex, int count);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retitle();
    void tapped(int tag);

    uikit::RectTextField *titleLabel_;
    uikit::RectTextField *slideshowImageLabel_;
    uikit::RectButton *buttons_[4];
    QString text_ = QStringLiteral("0/0");
};

} // namespace pravelo::assist
