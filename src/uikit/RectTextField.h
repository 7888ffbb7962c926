#pragma once
// The one-line text fields of the interface: no frame, no focus ring, a transparent background and
// the text vertically centred in the frame whether it is drawn, selected or edited. RectTextField
// shows a text too long for one line wrapped at any character, the last visible line cut with an
// ellipsis; RectSecureTextField masks its text and offers no completion.

#include <QBrush>
#include <QLineEdit>
#include <QRectF>

namespace pravelo::uikit {

// The centring shared by both fields.
struct RectTextFieldCell {
    // The rectangle the text is laid out in for `bounds`: the base rectangle lowered by half of
    // what its height exceeds `naturalHeight` (raised when it falls short).
    static QRectF titleRectForBounds(const QRectF &bounds, double naturalHeight);
    // The base rectangle: the field's contents inside the editor's own margins.
    static QRectF baseTitleRect(const QLineEdit &field);
    // One line of the field's font.
    static double naturalHeight(const QLineEdit &field);
    // How far down a first line reaches in the field as it draws it (its baseline at the font's
    // ascent in the title rectangle) when its letters come from a CJK fallback font, whose descent
    // lies lower than most interface fonts'. A one-line label must be at least this tall.
    static double firstLineBottom(const QLineEdit &field);
    // Frameless, focus ring none, transparent background, text centred vertically.
    static void applyLook(QLineEdit &field);
};

// The white label of the screens (14-pixel white text, no frame or background) made editable.
QLineEdit *editableWhiteLabel(QWidget *parent = nullptr);

class RectTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit RectTextField(const QRect &frame = {}, QWidget *parent = nullptr);

    // Whether the field shows its editor now (focus); otherwise it draws its text itself.
    bool isEditing() const { return hasFocus() && !isReadOnly(); }

    // A background behind `length` characters of the drawn text from `start` (a count in a
    // title); a length of 0 removes it. The brush's origin is the highlighted box's top left.
    void setHighlight(int start, int length, const QBrush &brush);
    struct Highlight {
        int start = 0;
        int length = 0;
        QBrush brush;
    };
    const Highlight &highlight() const { return highlight_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Highlight highlight_;
};

class RectSecureTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit RectSecureTextField(const QRect &frame = {}, QWidget *parent = nullptr);
};

} // namespace pravelo::uikit
