#pragma once
// The text style of a material that carries text (a text or a small graphic): the settings as
// plain fields, the character format every change is applied to at once (the style carrier) and
// the styled content text made from it. Loaded from a material and written back to it through
// output::FontSettingModelProtocol.
//
// Bold and italic exclude each other: turning one on turns the other off, and the font carries
// at most one of the two. A changed font name or size keeps the trait that is on. A material
// without a font name (a new one), or with the interface font's name of earlier versions, gets the
// desktop's interface font by its family name; another stored family this computer does not have
// draws with that font, its name kept as stored.
//
// Threads: the GUI thread (fonts); one model is never shared.

#include "output/material/FontSettingModelProtocol.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextCharFormat>

#include <optional>

namespace pravelo::assist {

// One style change; the first three are the stored alignment numbers.
enum class FontStyleType { left = 0, center = 1, right = 2, bold = 3, underline = 4, italic = 5, strikeline = 6 };

// The content text with the style to draw it in.
struct StyledText {
    QString text;
    QTextCharFormat format;
    // None until an alignment was applied: the text then runs from the left.
    std::optional<Qt::Alignment> alignment;
};

class FontSettingModel {
public:
    static constexpr double kDefaultFontSize = 14.0;
    // The family of the desktop's interface font.
    static QString defaultFontName();

    FontSettingModel();

    void updateStyle(FontStyleType type, bool isOn);
    void updateFontName(const QString &name);
    void updateFontSize(double size);
    // Keeps the material (not owned; it must outlive the model's use of it) and loads from it.
    void setupMaterial(output::FontSettingModelProtocol *material);
    // Writes the settings into the material; nothing without one.
    void saveToMaterial() const;
    // The content text in the current style; also saves to the material.
    StyledText makeAttributedString() const;

    // Set directly by the font panel, which then calls the matching apply function.
    void setFontColor(const QColor &color); // the colour with fontColorAlpha as its alpha
    void setOutline(double percent);

    QString fontName = defaultFontName();
    double fontSize = kDefaultFontSize;
    QColor fontColor = Qt::white;
    double fontColorAlpha = 1.0;
    int64_t caseConvert = 1; // 0 "AA", 1 "Aa", 2 "aa": kept and saved; the panel applies it
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool strikeline = false;
    int64_t alinment = 0;
    double outline = 0.0; // stroke width in percent of the point size; 0 draws filled glyphs
    QString contentStr;

    // The plain font of fontName and fontSize, never bold or italic.
    const QFont &font() const { return font_; }
    // The style carrier: the current attributes.
    const QTextCharFormat &format() const { return format_; }
    std::optional<Qt::Alignment> alignment() const { return alignment_; }
    output::FontSettingModelProtocol *material() const { return material_; }

    // The font a stored name draws with at a size.
    static QFont fontFor(const QString &name, double pointSize);

private:
    void rebuildFont();
    void applyColorAndOutline();

    QFont font_;
    QTextCharFormat format_;
    std::optional<Qt::Alignment> alignment_;
    output::FontSettingModelProtocol *material_ = nullptr;
};

} // namespace pravelo::assist
