#include "assist/AssistControls.h"

#include "uikit/AppImage.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

#include <QIcon>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPalette>

namespace pravelo::assist {

namespace {
constexpr const char *kImageProperty = "pravelo_image";

void showImage(uikit::RectButton *button, const QString &name)
{
    button->setIcon(QIcon(uikit::appImage(name)));
    button->setProperty(kImageProperty, name);
    button->update();
}
} // namespace

uikit::RectButton *imageButton(const QRect &frame, QWidget *parent, const QString &off, const QString &on)
{
    auto *button = new uikit::RectButton(frame, parent);
    button->setGeometry(frame);
    button->setIconSize(frame.size());
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    showImage(button, off);
    if (!on.isEmpty())
        QObject::connect(button, &uikit::RectButton::toggled, button,
                         [button, off, on](bool checked) { showImage(button, checked ? on : off); });
    return button;
}

QString shownImageName(const uikit::RectButton *button) { return button->property(kImageProperty).toString(); }

uikit::RectTextField *plainLabel(const QRect &frame, QWidget *parent, int pointSize, const QColor &color,
                                 Qt::Alignment alignment)
{
    auto *label = new uikit::RectTextField(frame, parent);
    label->setGeometry(frame);
    label->setReadOnly(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setFrame(false);
    QFont font = label->font();
    font.setPixelSize(pointSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::Base, Qt::transparent);
    label->setPalette(palette);
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *lineView(const QRect &frame, QWidget *parent, const QColor &color)
{
    auto *line = new QWidget(parent);
    line->setGeometry(frame);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

ScrollingList scrollingList(QWidget *parent, const QPalette &palette)
{
    ScrollingList list;
    list.scrollView = new QScrollArea(parent);
    list.scrollView->setFrameShape(QFrame::NoFrame);
    list.scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.scrollView->setWidgetResizable(true);
    list.scrollView->setPalette(palette);
    list.tableView = new QWidget();
    list.tableView->setPalette(palette);
    list.tableView->setAutoFillBackground(true);
    list.layout = new QVBoxLayout(list.tableView);
    list.layout->setContentsMargins(0, 0, 0, 0);
    list.layout->setSpacing(0);
    list.layout->addStretch(1);
    list.scrollView->setWidget(list.tableView);
    return list;
}

} // namespace pravelo::assist
