#include "uikit/AlertView.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/TextUtility.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

namespace pravelo::uikit {

namespace {

constexpr double kBodyRadius = 10;
constexpr double kButtonRadius = 18;
constexpr int kMaxTextHeight = 300;

// A view that paints its palette's window brush (a colour or a gradient) as a box whose top
// corners, or all corners, are rounded.
class RoundedView : public QWidget {
public:
    RoundedView(QWidget *parent, const QColor &color, bool roundBottom)
        : QWidget(parent), roundBottom_(roundBottom)
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), kBodyRadius, kBodyRadius);
        if (!roundBottom_) {
            QPainterPath lowerHalf;
            lowerHalf.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
            box = box.united(lowerHalf);
        }
        painter.fillPath(box, palette().brush(QPalette::Window));
    }

private:
    bool roundBottom_;
};

// The dimming mask: black at 20 %, taking every click on its area.
class MaskButton : public BaseButton {
public:
    MaskButton()
    {
        setCheckable(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 51));
    }
};

CustomButton *dialogButton(QWidget *parent, int pixelSize)
{
    auto *button = new CustomButton({}, QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
    button->setAlignment(Qt::AlignHCenter);
    QFont font = button->font();
    font.setPixelSize(pixelSize);
    button->setFont(font);
    return button;
}

// The dialogs shown and not yet closed, oldest first.
QList<QPointer<AlertView>> &openDialogs()
{
    static QList<QPointer<AlertView>> dialogs;
    return dialogs;
}

// Escape anywhere in the newest dialog's window goes to that dialog. One filter for the
// application, installed with the first dialog.
class EscapeFilter : public QObject {
public:
    static void install()
    {
        static EscapeFilter *filter = nullptr;
        if (!filter && QCoreApplication::instance()) {
            filter = new EscapeFilter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !widget)
            return false;
        AlertView *newest = nullptr;
        for (const QPointer<AlertView> &dialog : openDialogs())
            if (dialog && !dialog->isDismissed() && dialog->isVisible())
                newest = dialog;
        // A key in another window (a menu, a file chooser) is that window's.
        if (!newest || widget->window() != newest->window())
            return false;
        newest->escape();
        return true;
    }

private:
    using QObject::QObject;
};

int textHeight(const QLabel *label, int width)
{
    if (label->text().isEmpty())
        return 0;
    return std::min(kMaxTextHeight, label->heightForWidth(width));
}

} // namespace

AlertView::AlertView(QWidget *parent)
    : QWidget(parent),
      backView_(new RoundedView(this, colorFromHexString(bodyColor), true)),
      titleBack_(new RoundedView(backView_, colorFromHexString(titleBarColor), false)),
      backArrowButton_(new RectButton({}, titleBack_)),
      closeBtn_(dialogButton(titleBack_, 30)),
      titleLabel_(boldTitleLabel(backView_)),
      messageLabel_(whiteLabel(backView_)),
      buttonBackView_(new QWidget(backView_)),
      confirmBtn_(dialogButton(buttonBackView_, 16)),
      cancleBtn_(dialogButton(buttonBackView_, 16)),
      maskView_(new MaskButton())
{
    titleBack_->hide();

    const QPixmap arrow = appImage(QStringLiteral("back_arrow"));
    backArrowButton_->setIcon(arrow);
    backArrowButton_->setIconSize(arrow.deviceIndependentSize().toSize());
    QFont arrowFont = backArrowButton_->font();
    arrowFont.setPixelSize(16);
    backArrowButton_->setFont(arrowFont);
    QPalette arrowPalette = backArrowButton_->palette();
    arrowPalette.setColor(QPalette::ButtonText, Qt::white);
    backArrowButton_->setPalette(arrowPalette);
    backArrowButton_->setCheckable(false);
    backArrowButton_->setText(L10n::baseBack.text());
    backArrowButton_->hide();

    closeBtn_->setTitle(QString(QChar(0x00D7)));

    titleLabel_->setWordWrap(true);
    messageLabel_->setWordWrap(true);
    messageLabel_->setAlignment(Qt::AlignCenter);
    // A message taller than the dialog allows scrolls: nothing of it is cut.
    messageScroll_ = new QScrollArea(backView_);
    messageScroll_->setObjectName(QStringLiteral("alertMessageScroll"));
    messageScroll_->setFrameShape(QFrame::NoFrame);
    messageScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    messageScroll_->setWidgetResizable(false);
    messageScroll_->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #31446A; border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    messageScroll_->viewport()->setAutoFillBackground(false);
    messageScroll_->setWidget(messageLabel_);
    messageLabel_->setAutoFillBackground(false);

    confirmBtn_->defaultBackColor = colorFromHexString(confirmColor);
    confirmBtn_->cornerRadius = kButtonRadius;
    confirmBtn_->setTitle(L10n::baseConfirm.text());
    cancleBtn_->defaultBorderColor = Qt::white;
    cancleBtn_->cornerRadius = kButtonRadius;
    cancleBtn_->setTitle(L10n::baseCancel.text());
    // Callers retitle the buttons after show(): a new title asks the row for a layout.
    buttonBackView_->installEventFilter(this);
}

AlertView::~AlertView()
{
    openDialogs().removeAll(this);
    delete maskView_.data();
}

void AlertView::show(const QString &title, const QString &message, QWidget *contentView,
                     AlertViewTitleType titleType, AlertViewButtonType buttonType, double alertWidth)
{
    if (!ViewUtility::mainView()) {
        PV_LOG_WARN("AlertView::show: no application window, dialog \"{}\" not shown", title.toStdString());
        return;
    }
    if (shown_) {
        PV_LOG_WARN("AlertView::show: the dialog is already shown");
        return;
    }
    shown_ = true;
    openDialogs().removeIf([](const QPointer<AlertView> &dialog) { return dialog.isNull(); });
    openDialogs().append(this);
    EscapeFilter::install();
    titleLabel_->setText(title);
    messageLabel_->setText(message);
    this->titleType = titleType;
    this->buttonType = buttonType;
    if (alertWidth > 0)
        this->alertWidth = alertWidth;
    contentView_ = messageLabel_;
    if (contentView) {
        messageScroll_->hide();
        contentView_ = contentView;
        this->alertWidth = contentView->width();
    }
    setupSubviews();
    if (titleType == AlertViewTitleType::nomal) {
        host_ = ViewUtility::lastWindowLastView();
        setParent(host_);
        host_->installEventFilter(this);
        layoutDialog();
        QWidget::show();
        raise();
    } else {
        showInChildWindow();
    }
    bindButtons();
}

void AlertView::showController(const QString &title, const QString &message, QWidget *viewController,
                               AlertViewTitleType titleType, AlertViewButtonType buttonType)
{
    QPointer<QWidget> screen(viewController);
    QMetaObject::invokeMethod(
        this,
        [this, title, message, screen, titleType, buttonType] {
            controller = screen;
            show(title, message, screen, titleType, buttonType, 0);
        },
        Qt::QueuedConnection);
}

void AlertView::setupSubviews()
{
    // The mask dims the window that is current now, also when this dialog opens a window of its own.
    QWidget *dimmed = ViewUtility::lastWindowLastView();
    maskView_->setParent(dimmed);
    maskView_->setGeometry(dimmed->rect());
    maskView_->show();
    maskView_->raise();
    if (dimmed != host_)
        dimmed->installEventFilter(this);

    switch (titleType) {
    case AlertViewTitleType::closeButtonTitle: {
        titleBack_->show();
        QFont font = titleLabel_->font();
        font.setBold(false);
        font.setPixelSize(16);
        titleLabel_->setFont(font);
        titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        titleLabel_->setWordWrap(false);
        break;
    }
    case AlertViewTitleType::backButtonTitle:
        titleBack_->show();
        closeBtn_->hide();
        titleLabel_->hide();
        backArrowButton_->show();
        break;
    case AlertViewTitleType::nomal:
        setGradientBackground(backView_,
                              {colorFromHexString(MacroColor::sheetGradientStart),
                               colorFromHexString(MacroColor::sheetGradientEnd)},
                              GradientDirection::diagonal);
        backView_->setAutoFillBackground(false); // the body paints its brush inside its rounded corners
        break;
    }
    cancleBtn_->setVisible(buttonType == AlertViewButtonType::nomal);
    // Without a button row the row would lie outside the body: it is not shown at all.
    buttonBackView_->setVisible(buttonType != AlertViewButtonType::noButton);
    if (contentView_ != messageLabel_) {
        contentView_->setParent(backView_);
        contentView_->show();
    }
}

int AlertView::titleHeight() const
{
    if (titleType == AlertViewTitleType::closeButtonTitle) {
        // One line, as tall as the fonts it is drawn in (a CJK title's reaches lower).
        const QRectF line = QFontMetricsF(titleLabel_->font())
                                .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft, titleLabel_->text());
        return std::max(20, static_cast<int>(std::ceil(line.height())));
    }
    return textHeight(titleLabel_, static_cast<int>(alertWidth) - 70);
}

int AlertView::contentHeight() const
{
    if (!contentView_)
        return 0;
    if (contentView_ == messageLabel_)
        return textHeight(messageLabel_, static_cast<int>(alertWidth) - 40);
    const QWidget *main = ViewUtility::mainView();
    int limit = main ? main->height() - 100 : contentView_->height();
    // A dialog in its own window also keeps its buttons on the screen.
    if (const QRect area = screenArea(); titleType != AlertViewTitleType::nomal && !area.isEmpty())
        limit = std::min(limit, area.height() - windowChromeHeight());
    return std::min(contentView_->height(), limit);
}

void AlertView::layoutDialog()
{
    const int W = static_cast<int>(alertWidth);
    titleBack_->setGeometry(0, 0, W, titleBarHeight);
    // A square as tall as the bar: the glyph alone is too small a target.
    closeBtn_->setGeometry(W - 10 - titleBarHeight, 0, titleBarHeight, titleBarHeight);
    const int backWidth = QFontMetrics(backArrowButton_->font()).horizontalAdvance(backArrowButton_->text()) + 30;
    backArrowButton_->setGeometry(20, 0, backWidth, titleBarHeight);

    // A close-button title sits in the middle of its bar.
    const int titleTop = titleType == AlertViewTitleType::closeButtonTitle ? (titleBarHeight - titleHeight()) / 2 : 25;
    if (titleType == AlertViewTitleType::closeButtonTitle)
        titleLabel_->setGeometry(25, titleTop, W - 75, titleHeight());
    else
        titleLabel_->setGeometry(35, titleTop, W - 70, titleHeight());

    const int contentH = contentHeight();
    int contentBottom = 0;
    if (contentView_ == messageLabel_) {
        const int top = titleLabel_->geometry().y() + titleLabel_->height() + 30;
        messageScroll_->setGeometry(20, top, W - 40, contentH);
        int labelWidth = W - 40;
        int labelHeight = messageLabel_->text().isEmpty() ? 0 : messageLabel_->heightForWidth(labelWidth);
        if (labelHeight > contentH) { // beside the scroll bar
            labelWidth -= messageScroll_->verticalScrollBar()->sizeHint().width();
            labelHeight = messageLabel_->heightForWidth(labelWidth);
        }
        messageLabel_->resize(labelWidth, std::max(labelHeight, contentH));
        contentBottom = top + contentH;
    } else if (contentView_) {
        const int width = contentView_->width();
        contentView_->setGeometry((W - width) / 2, titleBarHeight, width, contentH);
        contentBottom = titleBarHeight + contentH;
    }

    const int rowWidth = W - 50, rowTop = contentBottom + 40;
    buttonBackView_->setGeometry(25, rowTop, rowWidth, buttonHeight);
    if (buttonType == AlertViewButtonType::noCancleButton) {
        confirmBtn_->setGeometry(0, 0, rowWidth, buttonHeight);
    } else {
        const int half = (rowWidth - 10) / 2;
        cancleBtn_->setGeometry(0, 0, half, buttonHeight);
        confirmBtn_->setGeometry(rowWidth - half, 0, half, buttonHeight);
    }
    fitButtonTitles();

    if (backWindow_) {
        const int height = contentH + windowChromeHeight();
        setGeometry(0, 0, W, height);
        backView_->setGeometry(0, 0, W, height);
        return;
    }
    if (host_)
        setGeometry(host_->rect());
    // Without buttons the body keeps the same margin under its content as under the button row,
    // so the last line of text never touches the edge.
    const int bottomMargin = 22;
    const int bodyHeight =
        (buttonType == AlertViewButtonType::noButton ? contentBottom : rowTop + buttonHeight) + bottomMargin;
    backView_->setGeometry((width() - W) / 2, (height() - bodyHeight) / 2, W, bodyHeight);
}

int AlertView::windowChromeHeight() const
{
    return buttonType == AlertViewButtonType::noButton ? 40 : 150;
}

void AlertView::showInChildWindow()
{
    // A dialog window: the window manager is told which window it belongs to (addWindow makes it
    // the main window's) only for dialogs, and keeps it above that one. As a plain window, a
    // click on the main window raised the main window over it while the dialog still held the
    // input: the studio looked frozen with nothing on screen to answer.
    auto *window = new QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    backWindow_ = window;
    setParent(window);
    layoutDialog();
    window->resize(size());
    ViewUtility::addWindow(window);
    QRect place(QPoint(0, 0), size());
    if (QWidget *main = ViewUtility::mainWindow(); main && main != window)
        place.moveCenter(main->frameGeometry().center());
    window->move(placedInside(place, screenArea()).topLeft());
    QWidget::show();
}

QRect AlertView::screenArea()
{
    QWidget *main = ViewUtility::mainWindow();
    QScreen *screen = main ? main->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void AlertView::bindButtons()
{
    connect(confirmBtn_, &CustomButton::clicked, this, &AlertView::confirmClicked);
    connect(cancleBtn_, &CustomButton::clicked, this, &AlertView::cancelClicked);
    connect(closeBtn_, &CustomButton::clicked, this, &AlertView::closeClicked);
    connect(backArrowButton_, &RectButton::clicked, this, &AlertView::backClicked);
}

void AlertView::confirmClicked()
{
    if (completionHandler)
        completionHandler();
    if (autoRemove)
        dismiss();
}

void AlertView::cancelClicked()
{
    if (cancelHandler)
        cancelHandler();
    else
        dismiss();
}

void AlertView::closeClicked()
{
    if (closeHandler)
        closeHandler();
    dismiss();
}

void AlertView::backClicked()
{
    if (backHandler)
        backHandler();
    dismiss();
}

void AlertView::escape()
{
    if (dismissed_ || !shown_)
        return;
    switch (titleType) {
    case AlertViewTitleType::closeButtonTitle: closeClicked(); return;
    case AlertViewTitleType::backButtonTitle: backClicked(); return;
    case AlertViewTitleType::nomal: break;
    }
    switch (buttonType) {
    case AlertViewButtonType::nomal: cancelClicked(); return;
    // The only button is the way out; what it confirms was only news.
    case AlertViewButtonType::noCancleButton: confirmClicked(); return;
    case AlertViewButtonType::noButton: dismiss(); return;
    }
}

void AlertView::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    openDialogs().removeAll(this);
    // The window goes on the next loop turn; what opens before then (a failure its button's
    // handler told) must open under it, not inside it.
    ViewUtility::removeWindow(backWindow_);
    QMetaObject::invokeMethod(this, &AlertView::dismissNow, Qt::QueuedConnection);
}

void AlertView::dismissNow()
{
    if (maskView_) {
        maskView_->hide();
        maskView_->deleteLater();
    }
    hide();
    if (host_)
        host_->removeEventFilter(this);
    if (QWidget *window = backWindow_) {
        window->hide();
        ViewUtility::removeWindow(window);
        if (QWidget *last = ViewUtility::lastWindow()) {
            last->raise();
            last->activateWindow();
        }
        window->deleteLater(); // takes the dialog with it
        return;
    }
    deleteLater();
}

void AlertView::dismissAlert(QWidget *view)
{
    if (!view)
        return;
    QPointer<QWidget> target(view);
    QMetaObject::invokeMethod(
        view,
        [target] {
            // The dialog that holds the view, however deep, goes on this one turn: what opens
            // after it (a failure its completion told) opens under it, not inside it.
            for (QWidget *parent = target ? target->parentWidget() : nullptr; parent; parent = parent->parentWidget())
                if (auto *alert = qobject_cast<AlertView *>(parent)) {
                    alert->dismiss();
                    return;
                }
        },
        Qt::QueuedConnection);
}

void AlertView::fitButtonTitles()
{
    constexpr int kLargest = 16, kSmallest = 11, kSideRoom = 10;
    for (CustomButton *button : {confirmBtn_, cancleBtn_}) {
        QFont font = button->font();
        font.setPixelSize(largestFittingPixelSize(font, button->title(), button->width() - kSideRoom, kLargest, kSmallest));
        if (font != button->font())
            button->setFont(font);
    }
}

bool AlertView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == buttonBackView_ && event->type() == QEvent::LayoutRequest)
        fitButtonTitles();
    if (event->type() == QEvent::Resize) {
        if (maskView_ && watched == maskView_->parent())
            maskView_->setGeometry(static_cast<QWidget *>(watched)->rect());
        if (watched == host_)
            layoutDialog();
    }
    return QWidget::eventFilter(watched, event);
}

void AlertView::mousePressEvent(QMouseEvent *event)
{
    // The dialog takes every click on its area, so nothing under it is reached.
    event->accept();
    if (backWindow_)
        dragStart_ = event->globalPosition().toPoint() - backWindow_->pos();
}

void AlertView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (backWindow_ && (event->buttons() & Qt::LeftButton))
        backWindow_->move(event->globalPosition().toPoint() - dragStart_);
}

} // namespace pravelo::uikit
