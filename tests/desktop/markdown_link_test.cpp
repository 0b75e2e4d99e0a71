/*
 * Renders Markdown links inside a view, clicks them with synthetic mouse events and checks that
 * the target ends up in the application's open-URL handler while the widget keeps showing its own
 * document. A test applies a tree with one Markdown node, shows the view and runs pending events,
 * because a link can only be located once the text is laid out. link_position() then turns the
 * link text into a viewport point, and click() delivers a press and a release there. The last test
 * repeats the click with no handler installed.
 */
#include <string>
#include <vector>

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include "desktop/text_widgets_p.h"
#include "view_test_support.h"

namespace view_test {
namespace {

// Where the link with this text sits in the viewport, or a null point.
QPoint link_position(MarkdownWidget& md, const QString& link_text)
{
    for (QTextBlock block = md.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.text() != link_text)
                continue;
            QTextCursor cursor(md.document());
            // One past the fragment's start puts the cursor between its first and second
            // characters, so the rectangle lies inside the link rather than on its edge.
            // cursorRect() answers in viewport coordinates, which is why callers click the
            // viewport and not the widget.
            cursor.setPosition(fragment.position() + 1);
            return md.cursorRect(cursor).center();
        }
    }
    return {};
}

void click(QWidget* target, QPoint at)
{
    const QPointF local(at);
    // The browser activates an anchor on release, after a press on the same anchor, so both events
    // are needed. The buttons argument holds the state after the event: left on the press, none on
    // the release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(target, &event);
    }
}

struct LinkCase {
    const char* name;
    const char* markdown_target;
    const char* handed_over;  // what the open-URL slot receives
};

class MarkdownLinks : public ViewTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(MarkdownLinks, EveryLinkGoesToTheOpenUrlSlotAndNoneNavigates)
{
    std::vector<std::string> opened;
    app.open_url_handler = [&opened](const std::string& url) { opened.push_back(url); };
    const std::string text = std::string("Before [the link](") + GetParam().markdown_target + ") after.\n";
    apply({inserted(box("Root", {node(NodeKind::Markdown, "Doc", {}, {}, text)}))});
    view->root->resize(500, 300);
    view->root->show();
    QCoreApplication::processEvents();

    MarkdownWidget* md = at("Root/Doc").markdown;
    ASSERT_NE(md, nullptr);
    const QString shown = md->toPlainText();
    const QPoint where = link_position(*md, "the link");
    // A null point would otherwise send the click to the viewport's corner.
    ASSERT_FALSE(where.isNull()) << "no link in " << md->toHtml().toStdString();
    click(md->viewport(), where);
    QCoreApplication::processEvents();

    // Comparing the whole list also catches a second call for one click.
    EXPECT_EQ(opened, std::vector<std::string>{GetParam().handed_over});
    EXPECT_TRUE(md->source().isEmpty()) << md->source().toString().toStdString();
    EXPECT_EQ(md->toPlainText(), shown) << "the widget still shows its own text";
}

// CapitalHttps is the one target that changes on the way: scheme and host become lower case, the
// path stays. Relative and fragment targets arrive unresolved.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownLinks,
    ::testing::Values(LinkCase{"Http", "http://example.org/a", "http://example.org/a"},
                      LinkCase{"CapitalHttps", "HTTPS://Example.org/b", "https://example.org/b"},
                      LinkCase{"File", "file:///etc/hostname", "file:///etc/hostname"},
                      LinkCase{"Smb", "smb://host/share/notes.desktop", "smb://host/share/notes.desktop"},
                      LinkCase{"JavaScript", "javascript:alert(1)", "javascript:alert(1)"},
                      LinkCase{"Data", "data:text/plain,hi", "data:text/plain,hi"},
                      LinkCase{"Relative", "docs/readme.md", "docs/readme.md"},
                      LinkCase{"Fragment", "#usage", "#usage"}),
    [](const auto& info) { return std::string(info.param.name); });

class MarkdownWithoutSlot : public ViewTest {};

TEST_F(MarkdownWithoutSlot, ALinkWithoutAnOpenUrlSlotDoesNothing)
{
    apply({inserted(box("Root", {node(NodeKind::Markdown, "Doc", {}, {}, "[home](file:///etc/hostname)\n")}))});
    view->root->resize(500, 300);
    view->root->show();
    QCoreApplication::processEvents();
    MarkdownWidget* md = at("Root/Doc").markdown;
    ASSERT_NE(md, nullptr);
    const QString shown = md->toPlainText();
    click(md->viewport(), link_position(*md, "home"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(md->source().isEmpty());
    EXPECT_EQ(md->toPlainText(), shown);
}

}  // namespace
}  // namespace view_test
