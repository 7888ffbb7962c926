/*
 * Turns a material's stored text settings into a character format and writes them back.
 * setupMaterial copies the settings into the fields and applies them, the update methods change a
 * field and format_ together, and saveToMaterial stores the fields, not the format. Name and size
 * changes pass through rebuildFont, which applies the trait, colour and outline again on top of
 * the new font.
 */
#include "assist/FontSettingModel.h"

#include "uikit/MacroColor.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPen>

namespace pravelo::assist {

namespace {

// Indexed by the values of FontStyleType left, center and right, so the order must match the enum.
constexpr Qt::Alignment kAlignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
// The name rows of earlier versions stored for the interface font.
constexpr const char *kOldDefaultFontName = "AppleSystemUIFont";

} // namespace

FontSettingModel::FontSettingModel()
{
    // Builds the font and format from the field defaults; alignment_ stays empty until an
    // alignment is applied.
    updateFontSize(kDefaultFontSize);
    fontColor = QColor(Qt::white);
    format_.setForeground(fontColor);
}

QString FontSettingModel::defaultFontName()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont FontSettingModel::fontFor(const QString &name, double pointSize)
{
    // The interface font is the fallback for an empty or unknown family, and a size of zero or
    // less keeps the size the font came with.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!name.isEmpty() && QFontDatabase::hasFamily(name))
        font = QFont(name);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

void FontSettingModel::rebuildFont()
{
    font_ = fontFor(fontName, fontSize);
    format_.setFontFamilies(font_.families().isEmpty() ? QStringList{font_.family()} : font_.families());
    format_.setFontPointSize(font_.pointSizeF());
    // This call resets both weight and slant, so italic has to follow it. With bold on, italic is
    // skipped because applying it would set the weight back to normal.
    updateStyle(FontStyleType::bold, bold);
    if (!bold)
        updateStyle(FontStyleType::italic, italic);
    applyColorAndOutline(); // the outline's width follows the size
}

void FontSettingModel::updateFontName(const QString &name)
{
    fontName = name;
    rebuildFont();
}

void FontSettingModel::updateFontSize(double size)
{
    fontSize = size;
    rebuildFont();
}

void FontSettingModel::updateStyle(FontStyleType type, bool isOn)
{
    switch (type) {
    case FontStyleType::left:
    case FontStyleType::center:
    case FontStyleType::right:
        alinment = static_cast<int64_t>(type);
        alignment_ = kAlignments[alinment];
        return;
    case FontStyleType::bold:
    case FontStyleType::italic: {
        // Both start from the plain font, so the font carries at most one trait.
        const bool isBold = type == FontStyleType::bold;
        (isBold ? bold : italic) = isOn;
        // Only turning a trait on clears the other; turning one off leaves the other's field
        // alone.
        if (isOn)
            (isBold ? italic : bold) = false;
        format_.setFontWeight(isOn && isBold ? QFont::Bold : QFont::Normal);
        format_.setFontItalic(isOn && !isBold);
        return;
    }
    case FontStyleType::underline:
        underline = isOn;
        if (isOn) {
            format_.setFontUnderline(true);
        } else {
            // Removing the properties leaves the format with no underline attribute at all, rather
            // than one stored as false.
            format_.clearProperty(QTextFormat::FontUnderline);
            format_.clearProperty(QTextFormat::TextUnderlineStyle);
        }
        return;
    case FontStyleType::strikeline:
        strikeline = isOn;
        if (isOn)
            format_.setFontStrikeOut(true);
        else
            format_.clearProperty(QTextFormat::FontStrikeOut);
        return;
    }
}

void FontSettingModel::setFontColor(const QColor &color)
{
    fontColor = color;
    // The alpha of the colour passed in is replaced, so fontColorAlpha must be set before this
    // call.
    fontColor.setAlphaF(static_cast<float>(fontColorAlpha));
    applyColorAndOutline();
}

void FontSettingModel::setOutline(double percent)
{
    outline = percent;
    applyColorAndOutline();
}

void FontSettingModel::applyColorAndOutline()
{
    // The percentage becomes a pen width in the font's units: an outline of 5 at size 40 gives a
    // pen 2 wide. Going back to 0 must remove the pen and restore the fill, which the outlined
    // form made transparent.
    if (outline > 0) {
        // Outlined glyphs: the colour draws the outline, the inside stays clear.
        format_.setTextOutline(QPen(fontColor, outline * fontSize / 100.0));
        format_.setForeground(QColor(Qt::transparent));
    } else {
        format_.clearProperty(QTextFormat::TextOutline);
        format_.setForeground(fontColor);
    }
}

void FontSettingModel::setupMaterial(output::FontSettingModelProtocol *material)
{
    // Stored even when null, which turns later saves into no-ops while the fields keep their
    // values.
    material_ = material;
    if (!material)
        return;
    const output::FontSettings &m = material->fontSettings();
    contentStr = m.contentText;
    fontSize = m.fontSize;
    // Texts stored before the desktop's font was the default carry the old default's name.
    const bool interfaceFont = m.fontName.isEmpty() || m.fontName == QLatin1String(kOldDefaultFontName);
    fontName = interfaceFont ? defaultFontName() : m.fontName;
    outline = m.outline;
    caseConvert = m.convertCase;
    fontColorAlpha = m.fontColorAlpha;
    // Bold goes first, so if a material has both traits stored, italic wins and clears bold.
    updateStyle(FontStyleType::bold, m.bold);
    updateStyle(FontStyleType::italic, m.italic);
    updateStyle(FontStyleType::underline, m.underline);
    updateStyle(FontStyleType::strikeline, m.strikeline);
    setFontColor(uikit::colorFromHexString(m.fontColorHex, 1.0));
    // Needed although the size is already loaded: it builds the font from the loaded name and
    // size, and gives a stored bold its weight again, which applying italic as off has just set to
    // normal.
    updateFontSize(fontSize);
    // A stored alignment outside the three known ones shows as left-aligned and is kept as
    // stored until an alignment is chosen.
    const bool known = m.alinment >= 0 && m.alinment <= 2;
    updateStyle(static_cast<FontStyleType>(known ? m.alinment : 0), true);
    // updateStyle has overwritten the field with the index it used, so a stored 7 draws as 0 but
    // is saved as 7 again.
    alinment = m.alinment;
}

void FontSettingModel::saveToMaterial() const
{
    if (!material_)
        return;
    output::FontSettings &m = material_->fontSettings();
    m.contentText = contentStr;
    m.bold = bold;
    m.italic = italic;
    m.underline = underline;
    m.strikeline = strikeline;
    m.fontSize = fontSize;
    m.fontName = fontName;
    m.alinment = alinment;
    m.outline = outline;
    // The alpha is saved in its own field, from which setupMaterial applies it to the parsed
    // colour.
    m.fontColorHex = uikit::hexString(fontColor);
    m.fontColorAlpha = fontColorAlpha;
    m.convertCase = caseConvert;
}

StyledText FontSettingModel::makeAttributedString() const
{
    // Although const, this method changes the material through the pointer, so making the text
    // also commits the current fields.
    StyledText styled{contentStr, format_, alignment_};
    saveToMaterial();
    return styled;
}

} // namespace pravelo::assist
