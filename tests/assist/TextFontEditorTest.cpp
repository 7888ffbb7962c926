// The font panel and the text material editor: the panel's rules (case rewriting that keeps the
// caret, the 200-character cut counted as the user sees characters, bold and italic exclusive,
// alignment, outline and size values, a loaded model shown), the editor's background, and a text
// made end to end through the material page into the real database and the composed output, with
// a cancelled edit that leaves the stored text. Pictures are saved in <temp>/pravelo-material-frames.

#include "support/AssistBench.h"
#include "OutputPaneWindow.h"

#include "assist/FontSettingView.h"
#include "assist/MaterialGraphicDisplayViews.h"
#include "assist/MaterialViewController.h"
#include "assist/TextFontViewController.h"
#include "support/MaterialTestSupport.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/SettingSliderCell.h"

#include <cmath>

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextEdit>

using namespace pravelo::test;
using namespace pravelo::assist;
using namespace pravelo::output;
using pravelo::test::reviewPath;
using pravelo::media::FrameWithBufferPtr;

namespace {

QColor counterColour(const FontSettingView &panel)
{
    return panel.contentCountLabel()->palette().color(QPalette::WindowText);
}

// Types as a user does, at the caret.
void type(FontSettingView &panel, const QString &text)
{
    // Key clicks arrive one character at a time at the widget's caret, so the panel's handling of
    // a change runs between letters. Inserting the whole string at once would not exercise that.
    panel.contentInputTF()->setFocus();
    QTest::keyClicks(panel.contentInputTF(), text);
}

// Collects the tags of the selected style buttons in rising order, so a test can compare the whole
// row at once and catch a button that wrongly stayed on. A tag is 100 plus the index given to
// tapStyle: bold is 100, italic 102, and left, centre and right alignment are 104, 105 and 106.
std::vector<int> selectedStyleTags(const FontSettingView &panel)
{
    std::vector<int> tags;
    for (int tag = 100; tag <= 106; ++tag)
        if (panel.styleButton(tag)->isSelected)
            tags.push_back(tag);
    return tags;
}

TEST(FontSettingViewTest, FreshPanelAndCaseRewritingKeepTheCaret)
{
    FontSettingView panel;
    panel.show();
    EXPECT_EQ(panel.fontNameBtn()->title(), "  " + QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(panel.fontSizeBtn()->title(), "  14");
    EXPECT_EQ(panel.caseConvertBtn()->title(), "  Aa");
    EXPECT_EQ(panel.contentCountLabel()->text(), "0/200");
    // A bare panel has no style or alignment button selected, unlike one that has been given a
    // material, where left alignment shows as tag 104.
    EXPECT_TRUE(selectedStyleTags(panel).empty());
    EXPECT_EQ(panel.sliderView()->value(), 0);
    EXPECT_EQ(panel.fontNames(), QFontDatabase::families());

    // A fresh panel starts on "Aa": the first letter is raised and the rest lowered, so the typed
    // capital W comes back small.
    type(panel, "hello World");
    EXPECT_EQ(panel.contentInputTF()->toPlainText(), "Hello world");
    panel.chooseCase(0);
    EXPECT_EQ(panel.contentInputTF()->toPlainText(), "HELLO WORLD");
    EXPECT_EQ(panel.caseConvertBtn()->title(), "  AA");
    // Typing in the middle stays there while the case is applied.
    QTextCursor caret = panel.contentInputTF()->textCursor();
    caret.setPosition(5);
    // textCursor() returns a copy, so moving it does nothing to the widget until it is set back.
    panel.contentInputTF()->setTextCursor(caret);
    type(panel, "xy");
    EXPECT_EQ(panel.contentInputTF()->toPlainText(), "HELLOXY WORLD");
    // Rewriting the text for its case could throw the caret to the start or the end. It must stay
    // behind the letters just typed: 5 plus 2 gives 7.
    EXPECT_EQ(panel.contentInputTF()->textCursor().position(), 7);
    panel.chooseCase(2);
    EXPECT_EQ(panel.model().contentStr, "helloxy world");
    EXPECT_EQ(panel.model().caseConvert, 2);

    // Pasted rich text arrives as plain text in the model's style.
    panel.contentInputTF()->clear();
    // The clipboard takes ownership of the object in setMimeData, so it is not deleted here. It
    // carries both an HTML and a plain form, which gives the paste a styled version that it must
    // not use.
    auto *mime = new QMimeData;
    mime->setHtml("<b>bold</b> <span style='color:#ff0000'>red</span>");
    mime->setText("bold red");
    QGuiApplication::clipboard()->setMimeData(mime);
    panel.contentInputTF()->paste();
    EXPECT_EQ(panel.contentInputTF()->toPlainText(), "bold red");
    // The format is read from the first fragment of the first block, which exists because the text
    // was just checked to be non-empty. Bold or red surviving from the HTML would show up here.
    const QTextCharFormat shown = panel.contentInputTF()->document()->begin().begin().fragment().charFormat();
    EXPECT_NE(shown.fontWeight(), QFont::Bold);
    EXPECT_EQ(shown.foreground().color(), panel.model().format().foreground().color());
}

TEST(FontSettingViewTest, TextIsCutAtTwoHundredCharactersAsSeen)
{
    // The units differ in how many QChars they take: one for the latin and cjk rows, two for the
    // emoji row and four for the flag row. A cut made by QString length would therefore stop at
    // 100 emoji or 50 flags instead of 200.
    struct Case {
        const char *name;
        QString unit; // one character as the user sees it
    };
    const std::vector<Case> cases{
        {"latin", "a"}, {"emoji", QString::fromUtf8("\xF0\x9F\x98\x80")}, {"cjk", QString::fromUtf8("\xE5\xAD\x97")},
        {"flag", QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5")}};
    for (const Case &c : cases) {
        FontSettingView panel;
        // Lower case keeps the latin row equal to its unit. Under the starting "Aa" the first
        // letter would become "A" and the comparison with 200 repeated units would fail.
        panel.chooseCase(2);
        panel.contentInputTF()->insertPlainText(c.unit.repeated(250));
        const QString text = panel.contentInputTF()->toPlainText();
        EXPECT_EQ(FontSettingView::characterCount(text), 200) << c.name;
        EXPECT_EQ(text, c.unit.repeated(200)) << c.name; // never a split pair
        EXPECT_EQ(panel.contentCountLabel()->text(), "200/200") << c.name;
        EXPECT_EQ(counterColour(panel), QColor(Qt::red)) << c.name;
        // The last character as the user sees it, as a backspace takes it.
        QTextCursor last = panel.contentInputTF()->textCursor();
        last.movePosition(QTextCursor::End);
        // PreviousCharacter steps over a whole visible character, so a flag goes with both of its
        // halves. If one half stayed behind it would still count as a character and the counter
        // would remain at 200.
        last.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        // An edit through a copied cursor changes the shared document directly, so the counter
        // follows without setTextCursor.
        last.removeSelectedText();
        EXPECT_EQ(panel.contentCountLabel()->text(), "199/200") << c.name;
        EXPECT_EQ(counterColour(panel), QColor("#949597")) << c.name;
    }
}

TEST(FontSettingViewTest, StylesAlignmentOutlineAndSizeFollowTheRules)
{
    FontSettingView panel;
    // Bold and italic are toggles that also switch each other off, so the taps below depend on the
    // state left by the one before.
    panel.tapStyle(0);
    EXPECT_TRUE(panel.model().bold);
    panel.tapStyle(2); // italic on turns bold off
    EXPECT_TRUE(panel.model().italic);
    EXPECT_FALSE(panel.model().bold);
    EXPECT_EQ(selectedStyleTags(panel), std::vector<int>{102});
    panel.tapStyle(0);
    EXPECT_EQ(selectedStyleTags(panel), std::vector<int>{100});
    EXPECT_FALSE(panel.model().italic);
    // This tap switches bold off again, so that the alignment check below finds tag 105 alone.
    panel.tapStyle(0);

    // Alignment buttons work as a radio group: a second tap must not clear the choice, where a
    // second tap on bold does.
    panel.tapStyle(5);
    panel.tapStyle(5); // re-tapped: still selected
    EXPECT_EQ(panel.alinBtnSel(), panel.styleButton(105));
    EXPECT_EQ(selectedStyleTags(panel), std::vector<int>{105});
    EXPECT_EQ(panel.contentInputTF()->document()->begin().blockFormat().alignment(), Qt::AlignHCenter);

    // Any slider value above zero in this table maps to 10 + 0.2 × value, so 1 gives 10.2, 50
    // gives 20 and 100 gives 30. Zero is a case of its own and means no outline, not 10.
    const std::vector<std::pair<int, double>> outlines{{1, 10.2}, {50, 20}, {100, 30}, {0, 0}};
    for (const auto &[value, outline] : outlines) {
        panel.slideOutline(value);
        EXPECT_DOUBLE_EQ(panel.model().outline, outline) << value;
    }
    // chooseSize takes a position in the size list, not a size. Position 0 is 8 and position 32 is
    // 40; the later tests use position 24 for size 32.
    panel.chooseSize(0);
    EXPECT_EQ(panel.model().fontSize, 8);
    panel.chooseSize(32);
    EXPECT_EQ(panel.model().fontSize, 40);
    EXPECT_EQ(panel.fontSizeBtn()->title(), "  40");

    // A loaded model: outline 20 shows 50, right alignment selects tag 106 alone.
    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    // The cast to a reference throws if the factory returns another type, which fails the test at
    // once. The settings reference points into the material, so values set through it are what
    // setupMaterial reads.
    auto &settings = dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings();
    settings.outline = 20;
    settings.alinment = 2;
    settings.italic = true;
    settings.contentText = "stored";
    FontSettingModel model;
    model.setupMaterial(dynamic_cast<QVStreamMaterialTextFont *>(material.get()));
    FontSettingView loaded;
    loaded.setupModel(model);
    // The outline mapping run backwards: (20 - 10) / 0.2 = 50.
    EXPECT_EQ(loaded.sliderView()->value(), 50);
    EXPECT_EQ(selectedStyleTags(loaded), (std::vector<int>{102, 106}));
    EXPECT_EQ(loaded.contentCountLabel()->text(), "6/200");
}

// What a stored material shows: an alignment or case outside the known ones shows as left or
// "Aa" and stays stored until the user chooses one; a colour text that does not parse shows
// black with the stored alpha.
TEST(FontSettingViewTest, StoredValuesOutsideTheirRangeShowAsDefaultsAndStayUntilChosen)
{
    struct Case {
        int64_t alinment;
        int64_t convertCase;
        const char *colourHex;
        int selectedAlignmentTag;
        const char *caseTitle;
        QColor swatch;
    };
    // The first two rows hold known values, with the colour written with and without its hash sign
    // and in either letter case. The last two go above and below the known range for both
    // alignment and case, and both fall back to tag 104 and "Aa".
    for (const Case &c : {Case{2, 2, "#00FF80", 106, "  aa", QColor(0, 255, 128)},
                          Case{1, 1, "00ff80", 105, "  Aa", QColor(0, 255, 128)},
                          Case{7, 5, "zzzzzz", 104, "  Aa", QColor(0, 0, 0)},
                          Case{-1, -3, "", 104, "  Aa", QColor(0, 0, 0)}}) {
        const std::string name = std::to_string(c.alinment) + "/" + std::to_string(c.convertCase);
        // The panel writes its changes through to this material, so the material is declared
        // before the panel and is destroyed after it.
        auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
        FontSettings &settings = dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings();
        settings.alinment = c.alinment;
        settings.convertCase = c.convertCase;
        settings.fontColorHex = c.colourHex;
        settings.fontColorAlpha = 0.3;
        settings.contentText = "mIxEd";
        FontSettingModel model;
        model.setupMaterial(dynamic_cast<QVStreamMaterialTextFont *>(material.get()));
        FontSettingView panel;
        panel.setupModel(model);

        EXPECT_EQ(panel.alinBtnSel(), panel.styleButton(c.selectedAlignmentTag)) << name;
        EXPECT_EQ(panel.caseConvertBtn()->title(), c.caseTitle) << name;
        // rgb() leaves the alpha out, so colour and alpha are checked apart. The alpha gets a
        // tolerance because QColor does not hold 0.3 exactly.
        EXPECT_EQ(panel.colorPick()->defaultTitleColor.rgb(), c.swatch.rgb()) << name;
        EXPECT_NEAR(panel.colorPick()->defaultTitleColor.alphaF(), 0.3, 0.01) << name;
        // Applying the stored case on load would turn this into "mixed" in the first row and
        // "Mixed" in the second, changing the user's text merely by opening it.
        EXPECT_EQ(panel.contentInputTF()->toPlainText(), "mIxEd") << name; // loading rewrites nothing
        // Typing keeps the stored numbers; the material was written on every change.
        panel.contentInputTF()->moveCursor(QTextCursor::End);
        type(panel, "!");
        EXPECT_EQ(settings.alinment, c.alinment) << name;
        EXPECT_EQ(settings.convertCase, c.convertCase) << name;

        // In the last two rows the left button already shows as selected while 7 or -1 is stored.
        // The tap must still write 0, so the panel cannot skip it as a choice already made.
        panel.tapStyle(4);
        panel.chooseCase(0);
        EXPECT_EQ(settings.alinment, 0) << name;
        EXPECT_EQ(settings.convertCase, 0) << name;
        EXPECT_EQ(settings.contentText, "MIXED!") << name;
    }
}

// Latin, Chinese and Japanese texts draw with real glyphs: the machine has fonts for both CJK
// writing systems (scripts/setup installs them), and the panel is saved for review in each.
TEST(FontSettingViewTest, LatinChineseAndJapaneseTextsHaveFontsAndAreSavedForReview)
{
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty());
    const std::pair<const char *, QString> texts[] = {
        {"latin", QStringLiteral("Hello world")},
        {"chinese", QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C")},
        {"japanese", QString::fromUtf8("\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"
                                       "\xE4\xB8\x96\xE7\x95\x8C")}};
    // The starting "Aa" case is in force here. The latin sample is already in that form, so it too
    // comes through unchanged.
    for (const auto &[name, text] : texts) {
        FontSettingView panel;
        panel.chooseSize(24);
        panel.tapStyle(0);
        panel.chooseColor(QColor(0xFF, 0xC0, 0x20), 1.0);
        panel.contentInputTF()->insertPlainText(text);
        EXPECT_EQ(panel.model().contentStr, text) << name; // no case for these scripts
        panel.grab().save(reviewPath((std::string("text-panel-") + name + ".png").c_str()));
    }
}

// Joins the material page to a real database, service and output pane, so that a click in the
// editor can be followed to the stored row and the composed frame. Members are destroyed in
// reverse order: the page goes first, before the pane, service and database it works with. Since
// the page is also a child of the bench window, deleting it first takes it off that parent, which
// then does not delete it a second time.
class TextFontEditorTest : public ::testing::Test {
protected:
    TextFontEditorTest()
    {
        // The collector receives the composed frames, which the compose test later counts and
        // reads.
        service.setDelegate(collector);
        pane = pravelo::test::showOutputPane(paneWindow, service, bench.service.get());
        MaterialListEnvironment env;
        env.service = &service;
        env.connected = bench.service.get();
        page = std::make_unique<MaterialViewController>(env, &bench.window);
        // The pane has to exist by now, since the page is given the pane's own hooks to show and
        // change material views.
        page->setOutputPane(pane->materialHooks());
        page->show();
        settle();
    }

    // Brings the windows to rest after a click. Deferred deletions are sent by hand because
    // processEvents does not deliver them when no event loop is running. Three rounds give events
    // that are posted while handling others a chance to run too.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Walks the user's path to a new text: add button, chooser, then entry 1, which is the text
    // material. It returns null if the chooser did not open or the editor is of another kind. The
    // fatal ASSERT macros cannot be used in a function that returns a value, so callers must check
    // the result themselves.
    TextFontViewController *openNewText()
    {
        page->addButton()->click();
        settle();
        EXPECT_TRUE(page->chooser());
        if (!page->chooser())
            return nullptr;
        page->chooser()->selectItem(1);
        settle();
        return qobject_cast<TextFontViewController *>(page->editor());
    }

    StudioBench bench;
    // The fixture is built anew for each test while that test is the current one, so its name is
    // available here and gives each test a database name of its own.
    pravelo::test::TestDatabase db{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    MaterialService service{db.manager()};
    std::shared_ptr<pravelo::test::FrameCollector> collector = std::make_shared<pravelo::test::FrameCollector>();
    QWidget paneWindow;
    pravelo::screen::OutputVideoViewController *pane = nullptr; // a child of paneWindow
    std::unique_ptr<MaterialViewController> page;
};

TEST_F(TextFontEditorTest, NewTextAndItsBackground)
{
    TextFontViewController *editor = openNewText();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->size(), QSize(560, 568));
    FontSettingView &panel = *editor->fontView();
    EXPECT_EQ(panel.fontNameBtn()->title(), "  " + QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(panel.fontSizeBtn()->title(), "  14");
    // A new text material starts on case 0, "AA", and left alignment. These come from the
    // material, as a panel without one shows "Aa" and no alignment.
    EXPECT_EQ(panel.caseConvertBtn()->title(), "  AA");
    EXPECT_EQ(selectedStyleTags(panel), std::vector<int>{104});
    EXPECT_TRUE(panel.contentInputTF()->toPlainText().isEmpty());
    EXPECT_TRUE(editor->pureBgBtn()->isSelected);
    EXPECT_FALSE(editor->noneBgBtn()->isSelected);
    // The fill's swatch: the dark fill a new text starts on.
    EXPECT_EQ(editor->colorPick()->defaultTitleColor, pravelo::uikit::colorFromHexString("000000", 0.6));
    settle();
    page->editorSheet()->window()->grab().save(reviewPath("text-editor-new.png"));

    editor->noneBgBtn()->click();
    // Choosing a colour while "none" is selected stores the colour but does not turn the fill back
    // on: bgType stays 1.
    editor->chooseBackgroundColor(QColor(0x20, 0x40, 0x80), 0.4);
    // These are the settings of the material being edited. They change at once, before anything is
    // confirmed.
    const FontSettings &settings = editor->tfMaterial()->fontSettings();
    EXPECT_EQ(settings.bgType, 1);
    EXPECT_EQ(settings.bgColorHex, "#204080");
    EXPECT_DOUBLE_EQ(settings.bgColorAlpha, 0.4);

    // The 200 cut, as the user sees it.
    panel.contentInputTF()->insertPlainText(QString(250, QLatin1Char('x')));
    EXPECT_EQ(panel.contentCountLabel()->text(), "200/200");
    settle();
    page->editorSheet()->window()->grab().save(reviewPath("text-editor-counter-full.png"));
    // Cancelling a new text must leave nothing in the service, even though its settings were
    // already edited.
    page->editorSheet()->cancleBtn()->click();
    settle();
    EXPECT_TRUE(service.materialArray().empty());

    // An existing text without background opens with that radio chosen.
    auto material = QVStreamMaterialFactory::createMaterialModel(QVStreamMaterialOverlay::kTextFont);
    dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings().bgType = 1;
    TextFontViewController existing;
    // Here the editor runs without the page, so the test calls viewDidLoad itself. The material is
    // set first because the radio is chosen from its bgType.
    existing.material = material;
    existing.viewDidLoad();
    EXPECT_TRUE(existing.noneBgBtn()->isSelected);
    EXPECT_FALSE(existing.pureBgBtn()->isSelected);
}

TEST_F(TextFontEditorTest, ANewTextStartsReadable)
{
    TextFontViewController *editor = openNewText();
    ASSERT_TRUE(editor);
    const QString words = QStringLiteral("Welcome to the evening show");
    type(*editor->fontView(), words);
    page->editorSheet()->confirmBtn()->click();
    settle();
    // The confirmed text must have reached the pane as one view. The check is fatal because the
    // next line indexes the array.
    ASSERT_EQ(pane->viewArray().size(), 1u);
    auto *view = qobject_cast<MaterialTextFontDisplayView *>(pane->viewArray()[0]);
    ASSERT_TRUE(view);
    const StyledTextView *label = view->contentLabel();

    // The desktop's interface font, under its own name.
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    EXPECT_EQ(label->styledText().format.font().family(), family);
    EXPECT_EQ(dynamic_cast<QVStreamMaterialTextFont &>(*service.materialArray().front()).fontSettings().fontName,
              family);

    // The text colour stands out from its fill over a white and over a black picture (contrast 4.5:1).
    const QColor text = label->styledText().format.foreground().color();
    const QColor fill = view->labelBack()->fill();
    // Relative luminance: each sRGB channel is made linear before weighting, giving 1 for white
    // and 0 for black. Those two would have a contrast of 1.05 / 0.05 = 21.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The fill is translucent, so the text stands on a mix of fill and picture, and both extremes
    // are tried. Black at 0.6 over white leaves a grey of 0.4 with luminance about 0.13; white
    // text on it would reach 1.05 / 0.18, about 5.7.
    for (const QColor picture : {QColor(Qt::white), QColor(Qt::black)}) {
        const double a = fill.alphaF();
        const QColor ground = QColor::fromRgbF(fill.redF() * a + picture.redF() * (1 - a),
                                               fill.greenF() * a + picture.greenF() * (1 - a),
                                               fill.blueF() * a + picture.blueF() * (1 - a));
        const double l1 = luminance(text), l2 = luminance(ground);
        // The lighter of the two goes on top, so the ratio is right whether the text is lighter or
        // darker than its ground.
        EXPECT_GE((std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05), 4.5) << picture.name().toStdString();
    }

    // The box holds the text on one line.
    const double line = QFontMetricsF(label->styledText().format.font()).lineSpacing();
    // The first check says the text fits the height of its box. The second says it takes a single
    // line, as two lines would need about twice the line spacing.
    EXPECT_LE(label->heightForWidthF(label->width()), label->height());
    EXPECT_LT(label->heightForWidthF(label->width()), 1.5 * line) << "the text wraps in its box";
    settle();
    paneWindow.grab().save(reviewPath("text-new-readable.png"));
}

TEST_F(TextFontEditorTest, StyledTextIsStoredAndComposedAndACancelLeavesIt)
{
    TextFontViewController *editor = openNewText();
    ASSERT_TRUE(editor);
    FontSettingView &panel = *editor->fontView();
    type(panel, "Hello world");
    panel.chooseSize(24);
    panel.chooseCase(0);
    // Bold is tapped on purpose before italic: the second tap clears it, and the stored row must
    // show italic 1 and bold 0.
    panel.tapStyle(0);
    panel.tapStyle(2);
    panel.tapStyle(5);
    panel.slideOutline(50);
    panel.chooseColor(Qt::white, 1.0);
    editor->chooseBackgroundColor(QColor(0x20, 0x40, 0x80), 0.4);
    EXPECT_EQ(panel.contentInputTF()->toPlainText(), "HELLO WORLD");
    settle();
    page->editorSheet()->window()->grab().save(reviewPath("text-editor-styled.png"));
    page->editorSheet()->confirmBtn()->click();
    settle();
    ASSERT_EQ(service.materialArray().size(), 1u);
    // The service's own object is held for the rest of the test, so later checks see what the
    // editor does to it while open and after a cancel.
    const std::shared_ptr<QVStreamMaterialOverlay> material = service.materialArray().front();
    const std::string id = std::to_string(material->uid());
    // The row follows from the taps above: size position 24 is stored as 32.0, centre alignment as
    // 1 and slider 50 as outline 20.0. The background type is 0 because the fill a new text starts
    // with was never switched off.
    EXPECT_EQ(db.sql("SELECT contentText, font_size, italic, bold, alinment, outline, font_color_hex, bg_type,"
                     " bg_color_hex, bg_color_alpha FROM material_text_font_table WHERE id = " + id + ";"),
              "HELLO WORLD|32.0|1|0|1|20.0|#FFFFFF|0|#204080|0.4\n");

    // Composed where its view lies: centred in the pane's 640 x 360 picture, at least its quarter
    // (160 x 90) and as wide as the text; the output is twice the pane.
    ASSERT_EQ(pane->viewArray().size(), 1u);
    const QRectF frame = pane->viewArray()[0]->frame();
    EXPECT_EQ(frame.center(), QPointF(320, 180));
    EXPECT_GE(frame.width(), 160);
    EXPECT_GE(frame.height(), 90);
    // Luma 16 with both chroma planes at 128 is black in video range. A checked pixel with any
    // other luma must therefore have been drawn on by the material.
    const FrameWithBufferPtr black = [] {
        FrameWithBufferPtr f = pravelo::test::allocI420(1280, 720);
        std::memset(f->data[0], 16, 1280 * 720);
        std::memset(f->data[1], 128, 1280 * 720 / 4);
        std::memset(f->data[2], 128, 1280 * 720 / 4);
        return f;
    }();
    FrameWithBufferPtr out;
    // The text may not be in the first composed frame, so each try sends a new black frame and
    // looks at the result. Clearing the output first keeps a failed try from leaving an older
    // frame behind.
    ASSERT_TRUE(waitFor([&] {
        out = nullptr;
        // The count is taken before the frame is sent. Taken afterwards, it could already include
        // the new frame, and the wait would run on for another.
        const int seen = collector->count();
        service.enQueueVideoFrame(black.get());
        if (!waitFor([&] { return collector->count() > seen; }))
            return false;
        out = collector->last();
        // The centre pixel of the 1280 x 720 output, at row 360 and column 640. Rows are stepped
        // by linesize, which may be larger than the picture's width.
        return out && out->data[0][360 * out->linesize[0] + 640] != 16;
    })) << "the text never reached the output";
    const QRect composed(frame.left() * 2, frame.top() * 2, frame.width() * 2, frame.height() * 2);
    // Points just beyond two opposite corners, and one near the picture's own corner, must still
    // be black. A text composed at the wrong place or scale would be likely to touch them. The 10
    // pixel margin leaves room for the fractions lost when the frame is turned into whole pixels.
    for (const QPoint outside : {composed.topLeft() - QPoint(10, 10), composed.bottomRight() + QPoint(10, 10),
                                 QPoint(20, 20)})
        EXPECT_EQ(out->data[0][outside.y() * out->linesize[0] + outside.x()], 16);
    pravelo::test::savePng(out.get(), pravelo::test::reviewDir() / "text-composed.png");
    settle();
    paneWindow.grab().save(reviewPath("text-pane.png"));

    // Edited and cancelled: the stored text and colour come back, in the editor and the output.
    page->rows().front()->editButton()->click();
    settle();
    editor = qobject_cast<TextFontViewController *>(page->editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->fontView()->contentInputTF()->toPlainText(), "HELLO WORLD");
    editor->fontView()->contentInputTF()->setPlainText("GONE");
    editor->fontView()->chooseColor(Qt::red, 1.0);
    // The edit reaches the live material before it is confirmed, so a cancel has to put the old
    // values back and not merely close the sheet.
    EXPECT_EQ(dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings().contentText, "GONE");
    page->editorSheet()->cancleBtn()->click();
    settle();
    const FontSettings &after = dynamic_cast<QVStreamMaterialTextFont &>(*material).fontSettings();
    EXPECT_EQ(after.contentText, "HELLO WORLD");
    EXPECT_EQ(after.fontColorHex, "#FFFFFF");
    page->rows().front()->editButton()->click();
    settle();
    // The editor is fetched again after each opening, since settle runs deferred deletions and the
    // one from the closed sheet may be gone.
    editor = qobject_cast<TextFontViewController *>(page->editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->fontView()->contentInputTF()->toPlainText(), "HELLO WORLD");
    EXPECT_EQ(editor->fontView()->model().fontColor.rgb(), QColor(Qt::white).rgb());

    // The case is stored with the text: "Aa" confirmed, then "aa" cancelled, opens on "Aa".
    editor->fontView()->chooseCase(1);
    page->editorSheet()->confirmBtn()->click();
    settle();
    EXPECT_EQ(db.sql("SELECT contentText, convert_case FROM material_text_font_table WHERE id = " + id + ";"),
              "Hello world|1\n");
    page->rows().front()->editButton()->click();
    settle();
    editor = qobject_cast<TextFontViewController *>(page->editor());
    ASSERT_TRUE(editor);
    // This choice would turn the text into "hello world" with case 2. After the cancel both the
    // title and the text must be back at the confirmed state.
    editor->fontView()->chooseCase(2);
    page->editorSheet()->cancleBtn()->click();
    settle();
    page->rows().front()->editButton()->click();
    settle();
    editor = qobject_cast<TextFontViewController *>(page->editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->fontView()->caseConvertBtn()->title(), "  Aa");
    EXPECT_EQ(editor->fontView()->contentInputTF()->toPlainText(), "Hello world");
    // Closes the sheet so that no edit is still open when the fixture is taken down.
    page->editorSheet()->cancleBtn()->click();
    settle();
}

} // namespace
