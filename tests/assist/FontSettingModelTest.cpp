// The text style model: what a new model holds, loading from and saving to a material, the
// exclusive bold and italic traits, attributes that are removed rather than set to "off", fonts
// that keep their trait, and the stored colour forms.

#include "assist/FontSettingModel.h"
#include "output/material/QVStreamMaterialTextFont.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPen>

using namespace pravelo::assist;
using pravelo::output::FontSettings;
using pravelo::output::QVStreamMaterialTextFont;

namespace {

bool isBold(const QTextCharFormat &format) { return format.fontWeight() >= QFont::Bold; }

} // namespace

TEST(FontSettingModel, NewModelMakesAnEmptyTextAndWritesNothing)
{
    FontSettingModel model;
    // The desktop's interface font, by its own family name.
    EXPECT_EQ(model.fontName, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(model.fontSize, 14.0);
    EXPECT_EQ(model.caseConvert, 1);
    EXPECT_EQ(model.format().foreground().color(), QColor(Qt::white));
    EXPECT_FALSE(model.format().hasProperty(QTextFormat::TextOutline));
    EXPECT_FALSE(model.alignment().has_value());
    EXPECT_EQ(model.font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(model.font().pointSizeF(), 14.0);
    EXPECT_TRUE(model.makeAttributedString().text.isEmpty());
    EXPECT_EQ(model.material(), nullptr);
}

TEST(FontSettingModel, NoNameAndTheOldDefaultNameLoadAsTheInterfaceFont)
{
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const char *stored : {"", "AppleSystemUIFont"}) {
        QVStreamMaterialTextFont material;
        material.fontSettings().fontName = QString::fromLatin1(stored);
        FontSettingModel model;
        model.setupMaterial(&material);
        EXPECT_EQ(model.fontName, family) << stored;
        model.saveToMaterial();
        EXPECT_EQ(material.fontSettings().fontName, family) << stored;
    }
}

TEST(FontSettingModel, MaterialRoundTripsThroughTheModel)
{
    QVStreamMaterialTextFont material;
    FontSettings &stored = material.fontSettings();
    stored.contentText = "Breaking news";
    stored.fontSize = 30;
    stored.fontName = "No Such Family Here";
    stored.fontColorHex = "ff0000";
    stored.fontColorAlpha = 0.5;
    stored.underline = true;
    stored.strikeline = true;
    stored.alinment = 2;
    stored.outline = 10;
    stored.convertCase = 2;
    const FontSettings before = stored;

    FontSettingModel model;
    model.setupMaterial(&material);
    const StyledText styled = model.makeAttributedString();
    EXPECT_EQ(styled.text, "Breaking news"); // the case option never changes the text here
    ASSERT_TRUE(styled.alignment);
    EXPECT_EQ(*styled.alignment, Qt::AlignRight);
    EXPECT_TRUE(styled.format.fontUnderline());
    EXPECT_TRUE(styled.format.fontStrikeOut());
    EXPECT_EQ(styled.format.fontPointSize(), 30);
    // An unknown family draws with the system font; the stored name stays.
    EXPECT_EQ(model.font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // Outlined: the pen is the colour, 10 % of 30 points wide, and the inside is clear.
    const QPen outline = styled.format.textOutline();
    EXPECT_EQ(outline.color().rgba(), qRgba(255, 0, 0, 128));
    EXPECT_DOUBLE_EQ(outline.widthF(), 3.0);
    EXPECT_EQ(styled.format.foreground().color().alpha(), 0);

    // Saved back: the colour as "#" and six upper-case digits, the alpha apart; the rest as loaded.
    const FontSettings &after = material.fontSettings();
    EXPECT_EQ(after.fontColorHex, "#FF0000");
    EXPECT_DOUBLE_EQ(after.fontColorAlpha, 0.5);
    EXPECT_EQ(after.fontName, before.fontName);
    EXPECT_EQ(after.fontSize, before.fontSize);
    EXPECT_EQ(after.alinment, 2);
    EXPECT_EQ(after.outline, 10);
    EXPECT_EQ(after.convertCase, 2);
    EXPECT_TRUE(after.underline && after.strikeline && !after.bold && !after.italic);

    // Loading what was saved gives the same colour and alpha again.
    FontSettingModel again;
    again.setupMaterial(&material);
    EXPECT_EQ(again.fontColor.rgba(), qRgba(255, 0, 0, 128));
    EXPECT_DOUBLE_EQ(again.fontColorAlpha, 0.5);
}

TEST(FontSettingModel, AlignmentAndColourFormsLoad)
{
    struct Case {
        int64_t stored;
        Qt::Alignment expected;
    };
    // A number outside the three known ones shows left-aligned.
    for (const Case &c : {Case{0, Qt::AlignLeft}, Case{1, Qt::AlignHCenter}, Case{2, Qt::AlignRight},
                          Case{7, Qt::AlignLeft}, Case{-1, Qt::AlignLeft}}) {
        QVStreamMaterialTextFont material;
        material.fontSettings().alinment = c.stored;
        FontSettingModel model;
        model.setupMaterial(&material);
        ASSERT_TRUE(model.alignment()) << c.stored;
        EXPECT_EQ(*model.alignment(), c.expected) << c.stored;
    }
    struct Colour {
        const char *hex;
        QColor expected;
    };
    // "ffffff" as new materials store it, the saved form, lower case, and an unreadable text
    // (black), each with the material's alpha.
    for (const Colour &c : {Colour{"ffffff", QColor(255, 255, 255, 51)}, Colour{"#00FF80", QColor(0, 255, 128, 51)},
                            Colour{"#00ff80", QColor(0, 255, 128, 51)}, Colour{"zzzzzz", QColor(0, 0, 0, 51)}}) {
        QVStreamMaterialTextFont material;
        material.fontSettings().fontColorHex = c.hex;
        material.fontSettings().fontColorAlpha = 0.2;
        FontSettingModel model;
        model.setupMaterial(&material);
        EXPECT_EQ(model.fontColor.rgba(), c.expected.rgba()) << c.hex;
    }
}

TEST(FontSettingModel, BoldAndItalicExcludeEachOtherAndSurviveAFontChange)
{
    FontSettingModel model;
    model.updateStyle(FontStyleType::italic, true);
    model.updateStyle(FontStyleType::bold, true);
    EXPECT_TRUE(model.bold);
    EXPECT_FALSE(model.italic);
    EXPECT_TRUE(isBold(model.format()));
    EXPECT_FALSE(model.format().fontItalic());

    model.updateStyle(FontStyleType::italic, true);
    EXPECT_FALSE(model.bold);
    EXPECT_TRUE(model.format().fontItalic());
    EXPECT_FALSE(isBold(model.format()));

    // Turning one off leaves the other flag as it is.
    model.updateStyle(FontStyleType::bold, false);
    EXPECT_TRUE(model.italic);

    // Another font or size keeps the trait that is on.
    model.updateFontSize(40);
    EXPECT_TRUE(model.format().fontItalic());
    model.updateStyle(FontStyleType::bold, true);
    model.updateFontName("DejaVu Serif");
    EXPECT_TRUE(isBold(model.format()));
    EXPECT_FALSE(model.format().fontItalic());
    EXPECT_EQ(model.format().fontPointSize(), 40);
    EXPECT_FALSE(model.font().bold()); // the plain font never carries the trait

    // A material with both set loads as italic only.
    QVStreamMaterialTextFont material;
    material.fontSettings().bold = true;
    material.fontSettings().italic = true;
    FontSettingModel loaded;
    loaded.setupMaterial(&material);
    EXPECT_FALSE(loaded.bold);
    EXPECT_TRUE(loaded.italic);
}

TEST(FontSettingModel, UnderlineAndStrikeOffRemoveTheirAttributes)
{
    FontSettingModel model;
    model.updateStyle(FontStyleType::underline, true);
    model.updateStyle(FontStyleType::strikeline, true);
    model.setOutline(5);
    EXPECT_TRUE(model.format().fontUnderline());
    model.updateStyle(FontStyleType::underline, false);
    model.updateStyle(FontStyleType::strikeline, false);
    model.setOutline(0);
    for (const int property : {int(QTextFormat::FontUnderline), int(QTextFormat::TextUnderlineStyle),
                               int(QTextFormat::FontStrikeOut), int(QTextFormat::TextOutline)})
        EXPECT_FALSE(model.format().hasProperty(property)) << property;
    // Plain filled glyphs again, in the text colour.
    EXPECT_EQ(model.format().foreground().color(), QColor(Qt::white));
}
