/*
 * Drives MarkdownWidget through a style and a Markdown text, then reads the result back from its
 * QTextDocument, palette and geometry instead of from painted pixels. The tests render through
 * show_markdown, except the one that inspects a freshly built widget. Formatting tests look up a
 * piece of visible text with format_of or block_background and compare its format. Geometry tests
 * place the widget in a shown host, because its height has to follow the document as text and
 * width change. The last test sends a wheel event and checks that the widget neither takes it nor
 * scrolls.
 */
#include <cmath>
#include <string>

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "desktop/text_widgets_p.h"
#include "editor_test_support.h"

namespace Tavrin::detail {
namespace {

// Creates a Markdown widget the way the view does: style first, then the text.
void show_markdown(MarkdownWidget& md, const ResolvedStyle& style, const std::string& text)
{
    // A second call with the same text but another style reaches only setStyle, since the
    // comparison below then skips render(). Tests that restyle unchanged text therefore depend on
    // setStyle alone to refresh the document.
    md.setStyle(style);
    const QString source = QString::fromStdString(text);
    if (source != md.text) {
        md.text = source;
        md.render();
    }
}

// The first character format of the document whose text contains `needle`.
QTextCharFormat format_of(const QTextDocument& doc, const QString& needle)
{
    // The match is a case-sensitive substring search in document order, so a needle must not occur
    // in earlier text. "x" works for "See [x](...)" because "See " holds no x.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(needle))
                return it.fragment().charFormat();
    // Records a non-fatal failure, so the caller goes on with a default format and may report
    // further mismatches.
    ADD_FAILURE() << "no fragment holds " << needle.toStdString();
    return {};
}

// Reads the background of the whole paragraph, which is where a fenced code block carries its
// colour; inline code has it on the fragment and needs format_of. With no matching block the
// result is an empty string, which fails a comparison with a colour name.
QString block_background(const QTextDocument& doc, const QString& needle)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.text().contains(needle))
            return block.blockFormat().background().color().name();
    return {};
}

TEST(MarkdownWidget, DefaultColoursForTextLinksAndCode)
{
    MarkdownWidget md;
    md.resize(400, 10);
    show_markdown(md, ResolvedStyle{}, "Plain [site](https://example.org) and `tick` here\n\n```\nblock\n```\n");

    EXPECT_EQ(md.text_color, "#e3e3e3");
    EXPECT_EQ(md.code_bg, "#2f3136");
    const QTextDocument& doc = *md.document();

    const QTextCharFormat link = format_of(doc, "site");
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.foreground().color().name(), "#e3e3e3");
    EXPECT_TRUE(link.fontUnderline());

    EXPECT_EQ(format_of(doc, "tick").background().color().name(), "#2f3136");
    EXPECT_EQ(block_background(doc, "block"), "#2f3136");
    // The whole string is compared, so rule order and spacing count too.
    EXPECT_EQ(doc.defaultStyleSheet(),
              "pre { background-color:#2f3136; }a { color:#e3e3e3; text-decoration: underline; }");

    // The three palette checks each pair a different colour group with a different role, so a
    // colour set for the active group alone would not pass.
    EXPECT_EQ(md.palette().color(QPalette::Inactive, QPalette::Text).name(), "#e3e3e3");
    EXPECT_EQ(md.palette().color(QPalette::Active, QPalette::Link).name(), "#e3e3e3");
    EXPECT_EQ(md.palette().color(QPalette::Disabled, QPalette::LinkVisited).name(), "#e3e3e3");
    EXPECT_EQ(md.palette().color(QPalette::Base).alpha(), 0);
}

TEST(MarkdownWidget, StyleColoursAndFontSizeApply)
{
    MarkdownWidget md;
    md.resize(400, 10);
    ResolvedStyle style;
    style.text_color = "#102030";
    style.code_bg = "#405060";
    // The fraction is dropped, not rounded: 20.7 has to give 20 pixels, where rounding would give
    // 21.
    style.font_size = 20.7;
    show_markdown(md, style, "See [x](https://example.org) `c`");
    EXPECT_EQ(format_of(*md.document(), "x").foreground().color().name(), "#102030");
    EXPECT_EQ(format_of(*md.document(), "c").background().color().name(), "#405060");
    EXPECT_EQ(md.document()->defaultFont().pixelSize(), 20);

    // Same text as before, so the return to the default size 15 and default link colour must come
    // from the style change.
    show_markdown(md, ResolvedStyle{}, "See [x](https://example.org) `c`");
    EXPECT_EQ(md.document()->defaultFont().pixelSize(), 15);
    EXPECT_EQ(format_of(*md.document(), "x").foreground().color().name(), "#e3e3e3");
}

TEST(MarkdownWidget, TextIsShownAtTheStyleFontSize)
{
    MarkdownWidget md;
    md.resize(400, 10);
    ResolvedStyle style;
    style.font_size = 26.9;
    show_markdown(md, style, "# Title\n\nBody `code` [link](https://example.org)");
    // The converted HTML spells out a size on every span; it must be the style's, not the toolkit's default.
    for (const char* plain : {"Body", "code", "link"})
        EXPECT_EQ(format_of(*md.document(), plain).font().pixelSize(), 26) << plain;
    // Headings only have to be larger than the body; their exact size is left open.
    EXPECT_GT(format_of(*md.document(), "Title").font().pixelSize(), 26);

    show_markdown(md, ResolvedStyle{}, "Body only");
    EXPECT_EQ(format_of(*md.document(), "Body").font().pixelSize(), 15);
}

TEST(MarkdownWidget, GitHubDialectTablesAndStrikethrough)
{
    MarkdownWidget md;
    md.resize(400, 10);
    show_markdown(md, ResolvedStyle{}, "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ https://example.org\n");
    EXPECT_TRUE(md.toHtml().contains("<table"));
    EXPECT_TRUE(format_of(*md.document(), "gone").fontStrikeOut());
    // The address is written bare, without link syntax, and must still become an anchor.
    EXPECT_TRUE(format_of(*md.document(), "example.org").isAnchor());
}

TEST(MarkdownWidget, ConfigurationOfTheBrowser)
{
    MarkdownWidget md;
    EXPECT_EQ(md.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(md.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(md.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(md.lineWrapMode(), QTextEdit::WidgetWidth);
    // With both flags off, QTextBrowser does not follow a clicked link itself.
    EXPECT_FALSE(md.openLinks());
    EXPECT_FALSE(md.openExternalLinks());
    EXPECT_EQ(md.styleSheet(), "QTextBrowser { background: transparent; border: 0; }");
    EXPECT_FALSE(md.viewport()->autoFillBackground());
    EXPECT_EQ(md.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    EXPECT_EQ(md.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

const char* const long_text =
    "A paragraph long enough to wrap onto several lines when the widget gets narrow, "
    "so that its document grows taller and the widget follows it down the page.";

TEST(MarkdownWidget, HeightEqualsTheDocumentAndFollowsTheWidth)
{
    QWidget host;
    // The host owns the widget as its child and deletes it. It has no layout, so the widths set by
    // resize() stay as given.
    auto& md = *new MarkdownWidget(&host);
    host.show();
    md.resize(600, 10);
    show_markdown(md, ResolvedStyle{}, long_text);
    const int wide = md.height();
    // Rounding up keeps a fractional last line visible: a document 40.2 high needs 41 pixels.
    EXPECT_EQ(wide, static_cast<int>(std::ceil(md.document()->size().height())));
    EXPECT_EQ(md.minimumHeight(), wide);
    EXPECT_EQ(md.maximumHeight(), wide);

    // Passing the current height changes only the width, so any growth comes from the text
    // wrapping onto more lines.
    md.resize(150, md.height());
    EXPECT_GT(md.height(), wide);
    EXPECT_EQ(md.height(), static_cast<int>(std::ceil(md.document()->size().height())));

    // Back at the first width the height must shrink again to the same value, not just grow.
    md.resize(600, md.height());
    EXPECT_EQ(md.height(), wide);
}

// The view gives a new widget its text before any layout sized it; once laid out it
// must stand exactly as one that got its text at its final width.
TEST(MarkdownWidget, TextBeforeTheFirstLayoutEndsAsTextAfterIt)
{
    for (const int width : {150, 420, 900}) {
        SCOPED_TRACE(width);
        QWidget early_host;
        auto* early_column = new QVBoxLayout(&early_host);
        auto* early = new MarkdownWidget;
        show_markdown(*early, ResolvedStyle{}, long_text);
        early_column->addWidget(early);
        // The stretch absorbs the spare part of the 2000 pixels, leaving the widget at its own
        // height.
        early_column->addStretch();
        early_host.resize(width, 2000);
        early_host.show();

        QWidget late_host;
        auto* late_column = new QVBoxLayout(&late_host);
        auto* late = new MarkdownWidget;
        late_column->addWidget(late);
        late_column->addStretch();
        late_host.resize(width, 2000);
        late_host.show();
        // Lets the layout give the late widget its final width before the text arrives; without
        // this both widgets would get their text unsized and the comparison would prove nothing.
        QApplication::processEvents();
        show_markdown(*late, ResolvedStyle{}, long_text);
        // Lets the layout settle after the late widget's height changed.
        QApplication::processEvents();

        EXPECT_EQ(early->width(), late->width());
        EXPECT_EQ(early->height(), late->height());
        EXPECT_EQ(early->height(), static_cast<int>(std::ceil(early->document()->size().height())));
        EXPECT_EQ(early->minimumHeight(), late->minimumHeight());
        EXPECT_EQ(early->toHtml(), late->toHtml());
    }
}

TEST(MarkdownWidget, LongerTextGrowsTheWidget)
{
    QWidget host;
    auto& md = *new MarkdownWidget(&host);
    host.show();
    md.resize(300, 10);
    show_markdown(md, ResolvedStyle{}, "one line");
    const int one = md.height();
    show_markdown(md, ResolvedStyle{}, "one\n\ntwo\n\nthree\n\nfour");
    EXPECT_GT(md.height(), one);
    // An empty document still lays out one empty line: the widget never collapses to nothing.
    show_markdown(md, ResolvedStyle{}, "");
    EXPECT_GT(md.height(), 0);
}

TEST(MarkdownWidget, WheelTurnIsLeftForTheEnclosingScrollArea)
{
    QWidget host;
    auto& md = *new MarkdownWidget(&host);
    host.show();
    md.resize(200, 40);
    // Three wrapped paragraphs need far more than the 40 pixels set above.
    show_markdown(md, ResolvedStyle{}, std::string(long_text) + "\n\n" + long_text + "\n\n" + long_text);
    testing_support::spin_events(10);

    const QPointF at(10, 10);
    // An angle delta of -120 is one notch of a standard wheel, turned downwards.
    QWheelEvent wheel(at, md.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Starts out accepted, so the false checked below can only come from a handler ignoring the
    // event. The plain host does not take it either.
    wheel.accept();
    QApplication::sendEvent(md.viewport(), &wheel);
    // An ignored wheel event travels on to the parent widgets, where a scroll area takes it.
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(md.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace Tavrin::detail
