/*
 * Tests a text editor widget that shows a one-line field with a floating label and an optional
 * leading icon, or a multi-line field with a placeholder. Text reaches the field in three ways:
 * model text through configure(), a live value through seedLiveValue(), and typing through key
 * events. The fixture records what on_input reports, so the tests can tell user edits from
 * programmatic ones. Focus matters as well: it floats the label, and losing it can restore the
 * model text, so the fixture has a second field that takes focus away. Most geometry checks rely
 * on the fixture's editor size of 300 by 60.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "desktop/icon_widget_p.h"
#include "desktop/input_widgets_p.h"
#include "editor_test_support.h"
#include "tests/support/param_name.h"

namespace Tavrin::detail {
namespace {

// Sends one key press per character, so the field sees separate edits and reports after each. The
// events go straight to the target, which need not have focus.
void type_into(QWidget* target, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
    }
}

void press_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

// Empties the field by Ctrl+A and Backspace. Unlike QLineEdit::clear(), this counts as a user edit
// and is therefore reported, as one change to the empty text.
void clear_by_typing(QWidget* target)
{
    press_key(target, Qt::Key_A, Qt::ControlModifier);
    press_key(target, Qt::Key_Backspace);
}

// An editor inside a shown window, recording what it reports.
struct Editor : ::testing::Test {
    QWidget window;
    EditorWidget* editor = nullptr;
    QLineEdit* elsewhere = nullptr;  // takes the focus away
    std::vector<std::string> inputs;

    // The window must be shown and active before setFocus() can give a child real focus, so the
    // order of the last steps matters. The editor and the second field are children of the window,
    // which deletes them.
    void SetUp() override
    {
        window.resize(400, 200);
        editor = new EditorWidget(&window);
        editor->setGeometry(10, 10, 300, 60);
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(10, 100, 100, 30);
        editor->on_input = [this](const std::string& text) { inputs.push_back(text); };
        window.show();
        QApplication::setActiveWindow(&window);
        testing_support::spin_events(5);
        elsewhere->setFocus();  // the editor starts unfocused
    }

    // Passes the fixed label "Name". The tests set force on the first configure() of a fresh
    // editor; later calls mostly leave it off to see what an ordinary update does.
    void configure(const ResolvedStyle& style, const std::string& text, bool force = false)
    {
        editor->configure(style, "Name", text, force);
    }

    QString field() const { return editor->line->text(); }
};

ResolvedStyle with_font(double font_size)
{
    ResolvedStyle style;
    style.font_size = font_size;
    return style;
}

struct SizeCase {
    double font_size;
    double font_px;
    double label_px;
    int floated_px;  // label pixel size when floated
};

class EditorSizes : public Editor, public ::testing::WithParamInterface<SizeCase> {};

// The label rests at the font size of the field and shrinks to label_px once floated. It is italic
// in both states, while the field is not.
TEST_P(EditorSizes, FontAndLabelSizesFollowTheFontSize)
{
    const SizeCase& c = GetParam();
    configure(with_font(c.font_size), "", true);
    EXPECT_DOUBLE_EQ(editor->font_px, c.font_px);
    EXPECT_DOUBLE_EQ(editor->label_px, c.label_px);
    EXPECT_EQ(editor->line->font().pixelSize(), static_cast<int>(c.font_px + 0.5));
    EXPECT_FALSE(editor->line->font().italic());
    EXPECT_EQ(editor->label->font().pixelSize(), static_cast<int>(c.font_px + 0.5)) << "resting label";
    EXPECT_TRUE(editor->label->font().italic());

    // Text in the field floats the label. The smaller size is expected at once, without running
    // the event loop.
    configure(with_font(c.font_size), "text");
    EXPECT_EQ(editor->label->font().pixelSize(), c.floated_px) << "floated label";
    EXPECT_TRUE(editor->label->font().italic());
}

// The floated size is 0.72 times the font size but at least 9: 20 gives 14.4, shown as 14 pixels,
// while 10 would give 7.2 and is raised to 9. Zero and negative font sizes fall back to 14.
INSTANTIATE_TEST_SUITE_P(Fonts, EditorSizes,
                         ::testing::Values(SizeCase{0, 14, 0.72 * 14, 10}, SizeCase{10, 10, 9, 9},
                                           SizeCase{20, 20, 0.72 * 20, 14}, SizeCase{-3, 14, 0.72 * 14, 10}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.font_size); });

// Padding and border are truncated separately and then added. On the left, 6.9 and 1.7 become 6+1
// = 7, where truncating the sum 8.6 would give 8; on the right, 3.5 and 1.7 become 3+1 = 4.
TEST_F(Editor, MarginsArePaddingPlusBorderTruncated)
{
    ResolvedStyle style;
    style.padding_l = 6.9;
    style.padding_t = 2;
    style.padding_r = 3.5;
    style.padding_b = 1;
    style.border_thickness = 1.7;
    configure(style, "", true);
    EXPECT_EQ(editor->margins, QMargins(7, 3, 4, 2));
    EXPECT_EQ(editor->line->geometry(), QRect(7, 3, 300 - 11, 60 - 5));
}

TEST_F(Editor, LeadingIconSitsLeftOfTextAndLabel)
{
    ResolvedStyle style;
    style.font_size = 14;
    style.padding_l = 6;
    style.border_thickness = 1;
    style.icon_source = "search";
    style.text_color = "#ff0000";
    configure(style, "", true);

    ASSERT_NE(editor->icon, nullptr);
    EXPECT_EQ(editor->icon->parentWidget(), editor);
    EXPECT_EQ(editor->icon_size, 16);
    // The 16 pixel icon and a gap of 6 make the inset of 22. Label and text both start after the
    // left margin 7, this inset and 4 more pixels, so they line up.
    EXPECT_EQ(editor->text_inset, 22);
    EXPECT_EQ(editor->icon->geometry(), QRect(7 + 4, (60 - 16) / 2, 16, 16));
    EXPECT_TRUE(editor->icon->isVisible());
    EXPECT_DOUBLE_EQ(editor->icon->opacity, 0.5);
    EXPECT_EQ(editor->icon->color, "#ff0000");
    EXPECT_EQ(editor->label->x(), 7 + 22 + 4);
    EXPECT_EQ(editor->line->textMargins().left(), 22 + 4);
    // The top text margin keeps the typed text clear of the floated label.
    EXPECT_EQ(editor->line->textMargins().top(), editor->float_height());

    // The same icon widget takes a new source; without a source it hides.
    IconWidget* icon = editor->icon;
    style.icon_source = "other";
    configure(style, "");
    EXPECT_EQ(editor->icon, icon);
    EXPECT_EQ(editor->icon->name, "other");
    style.icon_source.clear();
    configure(style, "");
    // The pointer is still valid here: the icon widget is hidden and not deleted, and the inset it
    // took is given back to the text.
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(editor->text_inset, 0);
    EXPECT_EQ(editor->label->x(), 7 + 4);
    EXPECT_EQ(editor->line->textMargins().left(), 4);
}

struct LabelPlaceCase {
    double padding_t;
    int float_y;
};

class EditorLabelPlace : public Editor, public ::testing::WithParamInterface<LabelPlaceCase> {};

// The resting label is centred in the full editor height of 60, whatever the top padding. The
// floated label keeps the same x and changes its y.
TEST_P(EditorLabelPlace, LabelRestsCentredAndFloatsToTheTop)
{
    ResolvedStyle style;
    style.padding_t = GetParam().padding_t;
    style.padding_l = 5;
    configure(style, "", true);
    const int he = QFontMetrics(editor->line->font()).height();
    EXPECT_EQ(editor->rest_pos, QPoint(5 + 4, (60 - he) / 2));
    EXPECT_EQ(editor->float_pos, QPoint(5 + 4, GetParam().float_y));
    EXPECT_EQ(editor->label->pos(), editor->rest_pos);
    EXPECT_EQ(editor->label->size(), QSize(300 - 5 - 4, he));
    EXPECT_EQ(editor->label->text(), "Name");
    // The label takes the place of a placeholder; a second text in the empty field would overlap
    // it.
    EXPECT_TRUE(editor->line->placeholderText().isEmpty());

    configure(style, "value");
    EXPECT_DOUBLE_EQ(editor->fraction, 1);
    EXPECT_EQ(editor->label->pos(), editor->float_pos);
}

// The floated label sits 3 pixels above the top padding but not above the editor: 10 gives 7, 4
// gives 1, and both 3 and 0 give 0.
INSTANTIATE_TEST_SUITE_P(TopPadding, EditorLabelPlace,
                         ::testing::Values(LabelPlaceCase{0, 0}, LabelPlaceCase{3, 0}, LabelPlaceCase{4, 1},
                                           LabelPlaceCase{10, 7}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.padding_t); });

// The new model text is compared with the previous model text, not with the field, so typing
// survives updates that repeat the same model text.
TEST_F(Editor, ModelTextReachesTheFieldOnlyWhenTheModelChangedIt)
{
    const ResolvedStyle style;
    type_into(editor->line, "typed");
    configure(style, "", true);
    EXPECT_EQ(field(), "typed") << "a forced configure with empty model text leaves the field alone";

    configure(style, "model", true);
    EXPECT_EQ(field(), "model");
    type_into(editor->line, "+");
    configure(style, "model");
    EXPECT_EQ(field(), "model+") << "an unchanged model text keeps the user's typing";
    configure(style, "changed");
    EXPECT_EQ(field(), "changed");
    // Here the empty text differs from the earlier "changed" and so clears the field. In the first
    // step it matched the initial empty model text and left the typing alone.
    configure(style, "");
    EXPECT_EQ(field(), "") << "the model cleared its text";
    EXPECT_EQ(editor->model_text, "");
    EXPECT_EQ(editor->applied_text, "");
}

TEST_F(Editor, OnlyUserEditsAreReported)
{
    const ResolvedStyle style;
    configure(style, "from model", true);
    configure(style, "model again");
    // Replaces the shown text but leaves model_text as it was, so a later configure() still
    // compares against the model's own last text.
    editor->seedLiveValue("live");
    EXPECT_EQ(field(), "live");
    EXPECT_EQ(editor->model_text, "model again") << "a live value is not the model's text";
    EXPECT_TRUE(inputs.empty());

    // QLineEdit::clear() is a programmatic change and adds nothing to inputs; the first entry must
    // come from typing "a". Each report carries the whole text, not the added character.
    editor->line->clear();
    type_into(editor->line, "ab");
    EXPECT_EQ(inputs, (std::vector<std::string>{"a", "ab"}));
    press_key(editor->line, Qt::Key_Backspace);
    EXPECT_EQ(inputs.back(), "a");
}

// Typing without a callback must still update the field and float the label.
TEST_F(Editor, UserEditWithoutCallbackOnlyUpdatesTheWidget)
{
    editor->on_input = nullptr;
    configure(ResolvedStyle{}, "", true);
    type_into(editor->line, "x");
    EXPECT_EQ(field(), "x");
    EXPECT_TRUE(editor->floated);
}

TEST_F(Editor, EmptiedFieldRestoresTheModelTextOnFocusOut)
{
    configure(ResolvedStyle{}, "keep", true);
    editor->line->setFocus();
    // If the field did not really have focus, moving focus away would send no focus-out and the
    // restore would not be tested.
    ASSERT_TRUE(editor->line->hasFocus());
    clear_by_typing(editor->line);
    ASSERT_EQ(field(), "");
    ASSERT_EQ(inputs, (std::vector<std::string>{""}));

    elsewhere->setFocus();
    EXPECT_EQ(field(), "keep");
    // The restore is reported like an edit. Without it, a listener that was told "" would not
    // learn that "keep" is back.
    EXPECT_EQ(inputs, (std::vector<std::string>{"", "keep"}));
    EXPECT_TRUE(editor->floated);
}

// The restore needs both an empty field and a non-empty model text. The first half lacks the model
// text, the second has typed text in the field.
TEST_F(Editor, FocusOutKeepsTypedOrEmptyModelText)
{
    configure(ResolvedStyle{}, "", true);
    editor->line->setFocus();
    elsewhere->setFocus();
    EXPECT_EQ(field(), "");
    EXPECT_TRUE(inputs.empty()) << "nothing to restore";

    configure(ResolvedStyle{}, "model");
    editor->line->setFocus();
    type_into(editor->line, "!");
    elsewhere->setFocus();
    EXPECT_EQ(field(), "model!");
    EXPECT_EQ(inputs, (std::vector<std::string>{"model!"}));
}

// Focus alone floats the label of an empty field, and losing it lets the label sink again. The
// flag floated changes at once, while fraction runs between 0 and 1 with the animation.
TEST_F(Editor, LabelFloatsWithFocusAndAnimates)
{
    configure(ResolvedStyle{}, "", true);
    EXPECT_FALSE(editor->floated);
    EXPECT_DOUBLE_EQ(editor->fraction, 0);

    editor->line->setFocus();
    EXPECT_TRUE(editor->floated);
    EXPECT_EQ(editor->float_anim->state(), QAbstractAnimation::Running);
    EXPECT_EQ(editor->float_anim->duration(), 150);
    EXPECT_EQ(editor->float_anim->easingCurve().type(), QEasingCurve::InOutCubic);
    // Waits well beyond the 150 ms animation, so the end position is reached even when the event
    // loop runs a little late.
    testing_support::spin_events(250);
    EXPECT_DOUBLE_EQ(editor->fraction, 1);
    EXPECT_EQ(editor->label->pos(), editor->float_pos);

    elsewhere->setFocus();
    EXPECT_FALSE(editor->floated);
    testing_support::spin_events(250);
    EXPECT_DOUBLE_EQ(editor->fraction, 0);
    EXPECT_EQ(editor->label->pos(), editor->rest_pos);
}

// A live value jumps the label to its end position, where focus would start the animation.
TEST_F(Editor, LiveValueFloatsTheLabelAtOnce)
{
    configure(ResolvedStyle{}, "", true);
    editor->seedLiveValue("typed before");
    EXPECT_TRUE(editor->floated);
    EXPECT_NE(editor->float_anim->state(), QAbstractAnimation::Running);
    EXPECT_DOUBLE_EQ(editor->fraction, 1);
}

// The press is sent to the editor itself and not to the field, so the editor has to pass focus on
// and accept the event. Focus starts elsewhere, which makes the final check meaningful.
TEST_F(Editor, PressAnywhereFocusesTheField)
{
    configure(ResolvedStyle{}, "", true);
    elsewhere->setFocus();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), editor->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    EXPECT_TRUE(editor->line->hasFocus());
    EXPECT_TRUE(press.isAccepted());
}

// An empty label_sheet means that the expected label colour is worked out from the palette in the
// test, because it depends on the platform.
struct SheetCase {
    const char* text_color;
    const char* line_sheet;
    const char* label_sheet;
};

class EditorSheets : public Editor, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(EditorSheets, StyleSheetsOfFieldAndLabel)
{
    ResolvedStyle style;
    style.text_color = GetParam().text_color;
    configure(style, "", true);
    EXPECT_EQ(editor->line->styleSheet().toStdString(), GetParam().line_sheet);
    if (GetParam().label_sheet[0] != '\0') {
        EXPECT_EQ(editor->label->styleSheet().toStdString(), GetParam().label_sheet);
    } else {
        const QColor c = editor->label->palette().color(QPalette::WindowText);
        EXPECT_EQ(editor->label->styleSheet(), QStringLiteral("background: transparent; color: rgba(%1, %2, %3, 0.5);")
                                                   .arg(c.red())
                                                   .arg(c.green())
                                                   .arg(c.blue()));
    }
}

// The field receives the colour string unchanged. The label takes its red, green and blue parts
// and uses alpha 0.5: "#80102030" is alpha first, so 10, 20 and 30 in hexadecimal become 16, 32
// and 48.
INSTANTIATE_TEST_SUITE_P(
    Colours, EditorSheets,
    ::testing::Values(SheetCase{"#ff8000", "QLineEdit { background: transparent; border: none; color: #ff8000; }",
                                "background: transparent; color: rgba(255, 128, 0, 0.5);"},
                      SheetCase{"", "QLineEdit { background: transparent; border: none; }", ""},
                      SheetCase{"#80102030", "QLineEdit { background: transparent; border: none; color: #80102030; }",
                                "background: transparent; color: rgba(16, 32, 48, 0.5);"}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.text_color); });

TEST_F(Editor, LabelWithoutTextColourDropsAnEarlierColour)
{
    ResolvedStyle style;
    style.text_color = "#ff0000";
    configure(style, "", true);
    style.text_color.clear();
    configure(style, "");
    // The expected colour comes from the window, because a style sheet with a colour also affects
    // the label's own palette, and the earlier red could be read back from there.
    const QColor c = window.palette().color(QPalette::WindowText);
    // If the default text colour were red itself, the test could not tell a dropped colour from a
    // kept one.
    ASSERT_NE(c.rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(editor->label->styleSheet(),
              QStringLiteral("background: transparent; color: rgba(%1, %2, %3, 0.5);").arg(c.red()).arg(c.green()).arg(c.blue()));
}

// Both flags are switched on and off again on one editor, since the field is reused and must
// return to its normal state.
TEST_F(Editor, SecretAndReadOnlyFlags)
{
    ResolvedStyle style;
    style.secret = true;
    style.read_only = true;
    configure(style, "", true);
    EXPECT_EQ(editor->line->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(editor->line->isReadOnly());
    style.secret = false;
    style.read_only = false;
    configure(style, "");
    EXPECT_EQ(editor->line->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(editor->line->isReadOnly());
}

// The one-line height is the text height, the paddings 5+3 = 8, the room for the floated label and
// 4 more pixels. The multi-line height is three text lines, the same 8 for padding and another 8.
// Minimum widths are 0, so a layout may narrow the editor.
TEST_F(Editor, SizeHints)
{
    ResolvedStyle style;
    style.padding_t = 5;
    style.padding_b = 3;
    configure(style, "", true);
    const int he = QFontMetrics(editor->line->font()).height();
    EXPECT_EQ(editor->sizeHint(), QSize(editor->line->sizeHint().width(), he + 8 + editor->float_height() + 4));
    EXPECT_EQ(editor->minimumSizeHint(), QSize(0, editor->sizeHint().height()));

    style.multiline = true;
    configure(style, "");
    EXPECT_EQ(editor->sizeHint(), QSize(0, 8 + 3 * he + 8));
    EXPECT_EQ(editor->minimumSizeHint(), QSize(0, 8 + 3 * he + 8));
}

// As configure() runs with the callback already set, a count of 1 shows that the resize alone
// triggers it. With no padding or border the field fills the editor.
TEST_F(Editor, ResizeRunsTheCallbackAndPlacesTheField)
{
    int resizes = 0;
    editor->on_resize = [&] { ++resizes; };
    configure(ResolvedStyle{}, "", true);
    editor->resize(200, 40);
    EXPECT_EQ(resizes, 1);
    EXPECT_EQ(editor->line->geometry(), QRect(0, 0, 200, 40));
}

// ---------------------------------------------------------------- multi-line

ResolvedStyle multi_line(bool read_only = false)
{
    ResolvedStyle style;
    style.multiline = true;
    style.read_only = read_only;
    return style;
}

// The multi-line field takes over the label's role with a placeholder, and the one-line field and
// its label are hidden. The configure() of the editor is called directly because the fixture's
// wrapper fixes the label to "Name".
TEST_F(Editor, MultiLineReplacesTheOneLineField)
{
    ResolvedStyle style = multi_line();
    style.padding_l = 4;
    style.text_color = "#ff0000";
    editor->configure(style, "Notes", "first", true);
    ASSERT_NE(editor->multi, nullptr);
    EXPECT_TRUE(editor->multiline);
    EXPECT_TRUE(editor->multi->isVisible());
    EXPECT_FALSE(editor->line->isVisible());
    EXPECT_FALSE(editor->label->isVisible());
    EXPECT_EQ(editor->multi->toPlainText(), "first");
    EXPECT_EQ(editor->multi->placeholderText(), "Notes");
    EXPECT_EQ(editor->multi->geometry(), QRect(4, 0, 296, 60));
    EXPECT_FALSE(editor->multi->acceptRichText());
    EXPECT_EQ(editor->multi->styleSheet(), "QTextEdit { background: transparent; border: none; color: #ff0000; }");
    // The hint is the text colour at half alpha. The small tolerance allows for rounding of the
    // stored alpha.
    const QColor hint = editor->multi->palette().color(QPalette::Inactive, QPalette::PlaceholderText);
    EXPECT_EQ(hint.rgb(), qRgb(255, 0, 0));
    EXPECT_NEAR(hint.alphaF(), 0.5, 0.01);
    EXPECT_TRUE(inputs.empty());

    QTextEdit* multi = editor->multi;
    // This style does not ask for multi-line, yet the mode and the existing field are kept, and
    // text and cursor with them.
    editor->configure(ResolvedStyle{}, "Notes", "first", false);
    EXPECT_TRUE(editor->multiline) << "an editor stays multi-line";
    EXPECT_EQ(editor->multi, multi);
    EXPECT_TRUE(multi->isVisible());
}

// Losing focus with an empty field and a non-empty model text normally restores and reports that
// text. Here the same configure() both brings "model" and hides the focused field, so that path
// must not run.
TEST_F(Editor, SwitchingToMultiLineFromAFocusedFieldReportsNothing)
{
    configure(ResolvedStyle{}, "", true);
    editor->line->setFocus();
    ASSERT_TRUE(editor->line->hasFocus());
    // Hiding the focused one-line field takes its focus; the empty field must not snap back.
    configure(multi_line(), "model");
    EXPECT_TRUE(inputs.empty());
    EXPECT_EQ(editor->multi->toPlainText(), "model");
}

// QTextEdit has no signal for user edits alone: textChanged also fires when a program sets the
// text. The editor therefore has to tell its own changes from typing.
TEST_F(Editor, MultiLineReportsTypingButNotProgramChanges)
{
    configure(multi_line(), "model", true);
    editor->seedLiveValue("live");
    EXPECT_EQ(editor->multi->toPlainText(), "live");
    configure(multi_line(), "model 2");
    EXPECT_EQ(editor->multi->toPlainText(), "model 2");
    EXPECT_TRUE(inputs.empty());

    // Setting the text leaves the cursor at the start, so without this move the "!" would be typed
    // before "model 2".
    editor->multi->moveCursor(QTextCursor::End);
    type_into(editor->multi, "!");
    EXPECT_EQ(inputs, (std::vector<std::string>{"model 2!"}));
    configure(multi_line(), "model 2");
    EXPECT_EQ(editor->multi->toPlainText(), "model 2!") << "unchanged model text keeps the typing";
}

// Wrapped text fits the width and needs no horizontal scroll bar; unwrapped text gets one when a
// line is too long. The flag has to take effect on a field that already exists.
TEST_F(Editor, MultiLineWrapFlag)
{
    ResolvedStyle style = multi_line();
    configure(style, "", true);
    EXPECT_EQ(editor->multi->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(editor->multi->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    style.wrap = false;
    configure(style, "");
    EXPECT_EQ(editor->multi->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(editor->multi->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// Every line ends with a newline, so a longer result begins with the whole of a shorter one, like
// a log that grows at its end.
QString lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    return text;
}

TEST_F(Editor, ReadOnlyMultiLineFollowsTheEndOfAGrowingText)
{
    configure(multi_line(true), lines(30).toStdString(), true);
    QScrollBar* bar = editor->multi->verticalScrollBar();
    // Were everything visible, value and maximum would both be 0 and the comparison below would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    const int before = bar->maximum();
    configure(multi_line(true), lines(60).toStdString());
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Long texts are laid out in steps; the end is still reached at once.
    configure(multi_line(true), lines(2000).toStdString());
    EXPECT_EQ(bar->value(), bar->maximum());
    // Gives the layout time to continue. If the maximum grows meanwhile, the position has to move
    // with it.
    testing_support::spin_events(30);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The counterpart of the read-only case: an editable text must not jump to its end when it is
// filled.
TEST_F(Editor, EditableMultiLineStaysAtTheTop)
{
    configure(multi_line(false), lines(30).toStdString(), true);
    EXPECT_EQ(editor->multi->verticalScrollBar()->value(), 0);
}

// In multi-line mode the press has to focus the multi-line field, since the one-line field is
// hidden.
TEST_F(Editor, PressFocusesTheMultiLineField)
{
    configure(multi_line(), "", true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), editor->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &press);
    EXPECT_TRUE(editor->multi->hasFocus());
}

}  // namespace
}  // namespace Tavrin::detail
