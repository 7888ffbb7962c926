/*
 * Judges a drag once, when it enters, and lets that verdict steer the moves and the drop that
 * follow. dragEnterEvent stores the result of checkFileType in fileTypeIsOk; dragMoveEvent only
 * reads it, and dropEvent combines it with the files read from the drop itself before calling the
 * delegate. The highlight goes on at entry and off at leave or drop, each change asking for a
 * repaint.
 */
#include "assist/SlideDragDropView.h"

#include "uikit/MacroColor.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

namespace pravelo::assist {

namespace {
constexpr double kCornerRadius = 8;
const QColor kRestingBorder(55, 81, 132);
} // namespace

SlideDragDropView::SlideDragDropView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

QList<QUrl> SlideDragDropView::fileURLs(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data)
        return files;
    // Web links and other URLs that are not local are left out, so checkFileType judges only the
    // local files of a mixed drag.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url);
    return files;
}

bool SlideDragDropView::checkFileType(const QMimeData *data) const
{
    const QList<QUrl> files = fileURLs(data);
    // Without this the loop would have nothing to refuse and an empty drag would pass.
    if (files.isEmpty())
        return false;
    for (const QUrl &url : files) {
        // The text after the last dot of the name; none for a name without a dot.
        const QString name = QFileInfo(url.toLocalFile()).fileName();
        // "Photo.final.PNG" gives "png"; "photo." gives an empty text and is refused like a name
        // without a dot.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        if (extension.isEmpty() || !acceptedFileExtensions.contains(extension))
            return false;
    }
    return true;
}

QColor SlideDragDropView::borderColor() const { return highlight ? QColor(Qt::blue) : kRestingBorder; }

void SlideDragDropView::setHighlight(bool on)
{
    highlight = on;
    update();
}

void SlideDragDropView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(uikit::colorFromHexString("#070E13", 1.0));
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the whole outline inside
    // the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void SlideDragDropView::dragEnterEvent(QDragEnterEvent *event)
{
    fileTypeIsOk = checkFileType(event->mimeData());
    setHighlight(true);
    // Taken so that the moves, the leave and the drop come here; the moves say what is offered.
    event->accept();
    event->setDropAction(fileTypeIsOk ? Qt::CopyAction : Qt::IgnoreAction);
}

void SlideDragDropView::dragMoveEvent(QDragMoveEvent *event)
{
    if (fileTypeIsOk) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SlideDragDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlight(false);
    event->accept();
}

void SlideDragDropView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here too.
    setHighlight(false);
    const QList<QUrl> files = fileURLs(event->mimeData());
    if (!files.isEmpty() && fileTypeIsOk && delegate)
        delegate->reloadURL(files);
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace pravelo::assist
