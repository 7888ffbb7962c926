#pragma once
// The slideshow editor's drop area: accepts a drag only when every file in it carries one of the
// accepted extensions (any letter case; a file without one is refused), outlines itself blue
// while a drag is over it (else RGB 55/81/132), and hands the files of an accepted drop to its
// delegate in the drag's order, in one call. Drops pass no size test.
//
// Threads: GUI thread only.

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QMimeData;

namespace pravelo::assist {

class SlideDragDropViewDelegate {
public:
    virtual ~SlideDragDropViewDelegate() = default;
    virtual void reloadURL(const QList<QUrl> &urls) = 0;
};

class SlideDragDropView : public QWidget {
    Q_OBJECT
public:
    explicit SlideDragDropView(QWidget *parent = nullptr);

    bool highlight = false;
    bool fileTypeIsOk = false;
    QStringList acceptedFileExtensions; // lower case, without a dot
    SlideDragDropViewDelegate *delegate = nullptr; // the editor, which owns the view

    // Whether every file of the drag carries an accepted extension; false without files.
    bool checkFileType(const QMimeData *data) const;
    // The outline's colour now.
    QColor borderColor() const;
    // The local files of a drag, in its order.
    static QList<QUrl> fileURLs(const QMimeData *data);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setHighlight(bool on);
};

} // namespace pravelo::assist
