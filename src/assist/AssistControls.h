#pragma once
// Small builders the assist pages share: toggle buttons whose image follows their state, read-only
// labels, the thin separator lines, and the scrolling list the camera and audio pages show.

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

class QPalette;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace pravelo::uikit {
class CustomButton;
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::output {
struct FontSettings;
}

namespace pravelo::assist {

// A clear RectButton at `frame` showing application image `off`, and `on` (when given) while it
// is on.
uikit::RectButton *imageButton(const QRect &frame, QWidget *parent, const QString &off, const QString &on = {});
// The image a button made by imageButton shows now.
QString shownImageName(const uikit::RectButton *button);
// A read-only label: no frame, no background, system font of `pointSize`.
uikit::RectTextField *plainLabel(const QRect &frame, QWidget *parent, int pointSize, const QColor &color,
                                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// Gives `label` (a field of a kind of its own) the look of a plainLabel; returns it.
uikit::RectTextField *makePlain(uikit::RectTextField *label, const QRect &frame, int pointSize, const QColor &color,
                                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A filled rectangle (the lists' separators).
QWidget *lineView(const QRect &frame, QWidget *parent, const QColor &color);

// A frameless, vertically scrolling list in `palette`: rows go into `layout` before its final
// stretch.
struct ScrollingList {
    QScrollArea *scrollView = nullptr;
    QWidget *tableView = nullptr;
    QVBoxLayout *layout = nullptr;
};
ScrollingList scrollingList(QWidget *parent, const QPalette &palette);

// The border of the editors' framed controls (drop-downs, swatches, text boxes).
inline constexpr const char *kFrameBorder = "#375184";
// A framed editor button: white title on the left, "setting_btn_down" on its right when withArrow,
// corner radius 4, a 1-point border.
uikit::CustomButton *framedButton(const QRect &frame, QWidget *parent, bool withArrow, int fontPixels);
// A colour swatch's title: three U+2587 blocks in the colour (with its alpha).
void showSwatch(uikit::CustomButton *button, const QColor &color);
// The two-way radio of the editors: "setting_single_chose"/"_sel", white or "#2D9BFF" title.
uikit::CustomButton *radioButton(const QString &title, QWidget *parent);
// The editor pages' left and right margin (32.5 points, on whole pixels) and separator colour.
inline constexpr int kEditorSide = 33;
inline const QColor kEditorLineColor{49, 68, 106};
// An editor section: a white 16-point title at (kEditorSide, top) and the 1-high line 18 below it
// running to kEditorSide from the right of the 560-wide page.
struct EditorSection {
    QWidget *title = nullptr;
    QWidget *line = nullptr;
};
EditorSection editorSection(QWidget *page, const char *key, int top);
// Moves a section (title and line) so that its title's top is `top`.
void moveEditorSection(const EditorSection &section, int top);

// An editor page's vertically scrolling column: `scroll` fills the page, frameless, in the page's
// colours; `column` is kWidth x height (set as the scroll's widget by the caller when filled).
void prepareEditorColumn(QScrollArea *scroll, QWidget *column, int height);

// Selects `on` and deselects `off`, both redrawn.
void selectRadio(uikit::CustomButton *on, uikit::CustomButton *off);

// The editors' background colour: the colour dialog (a ColorPickerView in a sheet with a close
// button) opened on the style's colour and alpha, reporting each choice to `chosen`.
void showBackgroundColorDialog(const output::FontSettings &style,
                               std::function<void(const QColor &color, double alpha)> chosen);
// A chosen background colour: the swatch shows it with its alpha; the style keeps "#RRGGBB" in
// upper case and the alpha apart.
void applyBackgroundColor(uikit::CustomButton *swatch, output::FontSettings &style, const QColor &color, double alpha);
// The swatch showing the style's stored colour with its alpha.
void showBackgroundSwatch(uikit::CustomButton *swatch, const output::FontSettings &style);

// The pages' round add button, 292 x 48: a blue gradient, white 16-pixel title (set by the caller).
uikit::RectButton *gradientAddButton(QWidget *parent);

} // namespace pravelo::assist
