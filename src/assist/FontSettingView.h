#pragma once
// The font panel of the text editors: the text box, which is also the preview, and the controls
// of its style (font, size, colour, case, bold, underline, italic, strike-through, alignment,
// outline). Every control changes the model at once and shows the styled text again, which also
// writes the settings into the model's material. The panel has no confirm step of its own.
//
// The text keeps at most 200 characters as the user sees them (grapheme clusters: an emoji or a
// CJK character counts once); pasted rich text is taken as plain text in the model's style. The
// case option rewrites the text at every change and keeps the caret and selection where the user
// left them. Bold and italic exclude each other.
//
// Threads: GUI thread only.

#include "assist/FontSettingModel.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QTextEdit;

namespace pravelo::uikit {
class CustomButton;
class SettingSliderCell;
} // namespace pravelo::uikit

namespace pravelo::assist {

class FontSettingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 600;
    static constexpr int kMaxCharacters = 200;
    // The tags of the style buttons: bold, underline, italic, strike-through, left, centre, right.
    static constexpr int kFirstStyleTag = 100;
    static constexpr const char *kCaseTitles[3] = {"AA", "Aa", "aa"};

    explicit FontSettingView(QWidget *parent = nullptr);

    // Shows a model (loaded from its material by the editor); from now on every change goes into it.
    void setupModel(const FontSettingModel &model);
    // Rewrites the text in the case option (0 "AA", 1 "Aa", 2 "aa"; any other leaves it).
    void applyCaseConvert(int64_t option);

    // The user's choices, as the menus, the colour dialog and the slider report them.
    void chooseFont(int index);
    void chooseSize(int index);
    void chooseCase(int index);
    void chooseColor(const QColor &color, double alpha);
    void tapStyle(int index);
    void slideOutline(int value);

    // Text as seen: the number of grapheme clusters, and the first `count` of them.
    static int characterCount(const QString &text);
    static QString firstCharacters(const QString &text, int count);
    static QString convertCase(const QString &text, int64_t option);

    const FontSettingModel &model() const { return model_; }
    // The case option last chosen or shown (the case button's tag).
    int64_t caseTag() const { return caseTag_; }
    const QStringList &fontNames() const { return fontNames_; }
    uikit::CustomButton *fontNameBtn() const { return fontNameBtn_; }
    uikit::CustomButton *fontSizeBtn() const { return fontSizeBtn_; }
    uikit::CustomButton *caseConvertBtn() const { return caseConvertBtn_; }
    uikit::CustomButton *colorPick() const { return colorPick_; }
    uikit::CustomButton *styleButton(int tag) const;
    uikit::CustomButton *alinBtnSel() const { return alinBtnSel_; }
    QTextEdit *contentInputTF() const { return contentInputTF_; }
    QLabel *contentCountLabel() const { return contentCountLabel_; }
    uikit::SettingSliderCell *sliderView() const { return sliderView_; }

private:
    void setupUI();
    void setupStyleViews();
    void bindActions();
    // Shows the model's styled text in the box (and so writes it into the material).
    void refreshBox();
    // The box's text changed: the 200 cut, the counter, the case.
    void textDidChange();
    void setCounter(int count, bool recolour);
    void selectAlignment(uikit::CustomButton *button);
    void showColorSwatch(const QColor &color);
    void setDropTitle(uikit::CustomButton *button, const QString &value);
    // Puts text into the box, keeping the caret and selection (clamped to the new length).
    void replaceBoxText(const QString &text);

    QStringList fontNames_;
    FontSettingModel model_;
    uikit::CustomButton *alinBtnSel_ = nullptr;
    uikit::CustomButton *fontNameBtn_ = nullptr;
    uikit::CustomButton *fontSizeBtn_ = nullptr;
    uikit::CustomButton *caseConvertBtn_ = nullptr;
    uikit::CustomButton *colorPick_ = nullptr;
    QWidget *inputBackView_ = nullptr;
    QTextEdit *contentInputTF_ = nullptr;
    QLabel *contentCountLabel_ = nullptr;
    uikit::SettingSliderCell *sliderView_ = nullptr;
    std::array<uikit::CustomButton *, 7> styleButtons_{};
    int64_t caseTag_ = 1;
    bool updating_ = false;
};

} // namespace pravelo::assist
