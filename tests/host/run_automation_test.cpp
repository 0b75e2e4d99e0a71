/*
 * Drives arm_screenshot_automation against a small widget tree and checks what it leaves behind:
 * PNG files in the scratch directory, recorded mouse presses and the editor's text. Instructions
 * reach it through TAVRIN_ environment variables, so a test sets those first and then calls run(),
 * which arms the automation and spins the event loop until it quits. SetUp clears the optional
 * variables, leaving one plain screenshot as the starting point; script() adds the second shot and
 * the steps before it. Some tests call run() repeatedly on one fixture and reset the recorded
 * presses or the text in between.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/run_desktop.h"
#include "tests/host/run_test_support.h"

namespace Tavrin {
namespace {

class PressRecorder : public QWidget {
public:
    PressRecorder(const QString& name, QWidget* parent) : QWidget(parent) { setObjectName(name); }
    std::vector<QPoint> presses;

protected:
    // The base handler is not called, so the event stays accepted and a press on a recorder does
    // not travel on to its parent.
    void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
};

// A window like the renderer's: widgets named after their nodes, one editor, and a dialog window.
class Automation : public test::ScratchSettingsTest {
protected:
    void SetUp() override {
        ScratchSettingsTest::SetUp();
        root_ = std::make_unique<QWidget>();
        root_->setObjectName("Root");
        root_->resize(320, 200);
        toggle_ = new PressRecorder("Toggle", root_.get());
        toggle_->setGeometry(10, 10, 40, 20);
        auto* panel = new QWidget(root_.get());
        panel->setObjectName("Panel");
        panel->setGeometry(10, 40, 300, 150);
        // Neither item gets a geometry, so both lie at the panel's origin with Item Two on top. A
        // press counted by Item One must therefore have been sent to that widget by name, not to
        // whatever is uppermost.
        item_one_ = new PressRecorder("Item One", panel);
        item_two_ = new PressRecorder("Item Two", panel);
        field_ = new QLineEdit("old", panel);
        field_->setObjectName("Field");
        field_->setGeometry(10, 60, 200, 24);
        root_->show();
        // Having no parent makes this a top-level window, the one expected as "win0". Its size
        // differs from the root's so that the two images can be told apart.
        dialog_ = std::make_unique<QWidget>(nullptr, Qt::Dialog);
        dialog_->resize(120, 80);
        dialog_->show();
        // Values inherited from the surrounding environment would change the script or its timing.
        for (const char* name : {"TAVRIN_SHOT2", "TAVRIN_CLICK", "TAVRIN_SHOT_DELAY", "TAVRIN_CLICK_DELAY",
                                 "TAVRIN_SHOT2_DELAY"}) {
            env_.unset(name);
        }
        env_.set("TAVRIN_SHOT", scratch_path("first.png").toLocal8Bit());
    }

    // Arms the automation on the root widget and runs the loop until it quits.
    void run() {
        // Quitting closes every window, so show them again for each run.
        root_->show();
        // SetUp has already shown the dialog, so a test that wants it hidden clears dialog_shown_
        // before run().
        dialog_->setVisible(dialog_shown_);
        arm_screenshot_automation(root_.get());
        bool timed_out = false;
        // Declared after the flag its callback writes, so the timer is destroyed first and cannot
        // fire on a dead reference.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&timed_out] {
            timed_out = true;
            QCoreApplication::quit();
        });
        watchdog.start(20000);
        QApplication::exec();
        EXPECT_FALSE(timed_out) << "the automation never quit";
    }

    // Leaving TAVRIN_CLICK unset is not the same as passing steps that match nothing: without it,
    // a second shot comes with a default script that presses Toggle.
    void script(const char* steps) {
        env_.set("TAVRIN_SHOT2", scratch_path("second.png").toLocal8Bit());
        env_.set("TAVRIN_CLICK", steps);
    }

    std::unique_ptr<QWidget> root_;
    std::unique_ptr<QWidget> dialog_;
    // Owned by the root through Qt's parent links, like the three pointers below; they dangle once
    // root_ is reset.
    PressRecorder* toggle_ = nullptr;
    PressRecorder* item_one_ = nullptr;
    PressRecorder* item_two_ = nullptr;
    QLineEdit* field_ = nullptr;
    bool dialog_shown_ = true;
};

TEST_F(Automation, OneScreenshotThenQuitWithoutInput) {
    run();
    const QImage shot(scratch_path("first.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(320, 200));
    EXPECT_TRUE(toggle_->presses.empty());
    // The dialog is visible here, yet the first shot writes no file for it; other windows are
    // captured with the second shot.
    EXPECT_FALSE(QFileInfo::exists(scratch_path("first.win0.png")));
}

TEST_F(Automation, DefaultScriptPressesToggleAndCapturesOtherWindows) {
    env_.set("TAVRIN_SHOT2", scratch_path("second.png").toLocal8Bit());
    run();
    // The press lands near the top left corner, not at the centre, which would be (20, 10) in this
    // 40 by 20 widget.
    EXPECT_EQ(toggle_->presses, std::vector<QPoint>{QPoint(5, 5)});
    EXPECT_EQ(QImage(scratch_path("first.png")).size(), QSize(320, 200));
    EXPECT_EQ(QImage(scratch_path("second.png")).size(), QSize(320, 200));
    EXPECT_EQ(QImage(scratch_path("second.win0.png")).size(), QSize(120, 80));
}

TEST_F(Automation, HiddenWindowsAreNotCaptured) {
    dialog_shown_ = false;
    script("Nowhere");
    run();
    EXPECT_TRUE(QFileInfo::exists(scratch_path("second.png")));
    EXPECT_FALSE(QFileInfo::exists(scratch_path("second.win0.png")));
}

TEST_F(Automation, PathsPressTheNamedWidgets) {
    struct Case {
        const char* steps;
        std::size_t toggle, one, two;
    };
    // Commas separate steps, slashes separate levels, outer spaces are dropped and a trailing "*"
    // matches a prefix. "Panel/Item*" fits both items but presses the first one. Empty steps are
    // skipped, so ",,Toggle,,Toggle," gives two presses, and a step that finds nothing does not
    // stop the later ones. "Item One/Toggle" fails because Toggle is not below Item One.
    const Case cases[] = {
        {"Panel/Item*", 0, 1, 0},
        {" Panel / Item Two ", 0, 0, 1},
        {",,Toggle,,Toggle,", 2, 0, 0},
        {"Nowhere,Panel/Nothing*,Toggle", 1, 0, 0},
        {"Item One/Toggle", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        toggle_->presses.clear();
        item_one_->presses.clear();
        item_two_->presses.clear();
        script(c.steps);
        run();
        EXPECT_EQ(toggle_->presses.size(), c.toggle);
        EXPECT_EQ(item_one_->presses.size(), c.one);
        EXPECT_EQ(item_two_->presses.size(), c.two);
    }
}

TEST_F(Automation, ValuesReplaceTheEditorText) {
    struct Case {
        const char* steps;
        const char* text;
    };
    const Case cases[] = {
        {"Field=a=b", "a=b"},      // the value keeps further "="
        {"Panel=typed", "typed"},  // the first editor below the target
        {"Toggle=ignored", "old"},  // no editor: nothing is sent
        {"Field=", "old"},          // empty text: all selected, nothing typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        field_->setText("old");
        script(c.steps);
        run();
        EXPECT_EQ(field_->text(), c.text);
        // A step with a value types instead of pressing, even for "Toggle=ignored", whose target
        // exists.
        EXPECT_TRUE(toggle_->presses.empty());
    }
    // Checked after the loop because it concerns the last case, "Field=", which leaves its
    // selection in place.
    EXPECT_EQ(field_->selectedText(), "old");
}

TEST_F(Automation, WindowShotsAreNamedAfterTheLastDot) {
    struct Case {
        const char* second;
        const char* window;
    };
    // The cut is made at the last dot of the whole path, not of the file name. "dir.d/shot" loses
    // ".d/shot" and becomes "dir.win0.png", which lands beside the directory instead of inside it.
    const Case cases[] = {
        {"noext", "noext.win0.png"},
        {"two.dots.png", "two.dots.win0.png"},
        {"dir.d/shot", "dir.win0.png"},
    };
    ASSERT_TRUE(QDir(dir_.path()).mkpath("dir.d"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        env_.set("TAVRIN_SHOT2", scratch_path(c.second).toLocal8Bit());
        env_.set("TAVRIN_CLICK", "");
        run();
        EXPECT_TRUE(QFileInfo::exists(scratch_path(c.window)));
    }
}

TEST_F(Automation, BadDelaysFallBackToDefaults) {
    // One kind of bad input per variable: a word, a negative number and a hexadecimal literal.
    // Both presses and the second shot must still come before the watchdog fires.
    env_.set("TAVRIN_SHOT_DELAY", "soon");
    env_.set("TAVRIN_CLICK_DELAY", "-5");
    env_.set("TAVRIN_SHOT2_DELAY", "0x10");
    script("Toggle,Toggle");
    run();
    EXPECT_EQ(toggle_->presses.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(scratch_path("second.png")));
}

// Timers never fire early, so each delay is a lower bound on the gap it makes.
TEST_F(Automation, DelaysComeFromTheEnvironment) {
    env_.set("TAVRIN_SHOT_DELAY", "300");
    env_.set("TAVRIN_CLICK_DELAY", "250");
    env_.set("TAVRIN_SHOT2_DELAY", "350");
    script("Toggle,Toggle");
    QElapsedTimer clock;
    std::vector<qint64> presses;
    struct Stamp : QObject {
        QElapsedTimer* clock;
        std::vector<qint64>* out;
        // A filter sees the event before the widget does; returning false lets the recorder
        // receive it as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress) out->push_back(clock->elapsed());
            return false;
        }
    } stamp;
    stamp.clock = &clock;
    stamp.out = &presses;
    toggle_->installEventFilter(&stamp);
    // Started before the automation is armed, so the time up to the first press covers the whole
    // first delay.
    clock.start();
    run();
    const qint64 quit_at = clock.elapsed();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_GE(presses[0], 300);
    EXPECT_GE(presses[1] - presses[0], 250);
    // A click delay also follows the last step, and the second shot's delay comes after it: 250 +
    // 350 = 600 ms at least.
    EXPECT_GE(quit_at - presses[1], 250 + 350);
    EXPECT_TRUE(QFileInfo::exists(scratch_path("second.png")));
}

TEST_F(Automation, NothingHappensOnceTheRootIsGone) {
    arm_screenshot_automation(root_.get());
    root_.reset();
    // The armed timer died with the root widget.
    QTimer::singleShot(400, &test::qt_app(), &QCoreApplication::quit);
    QApplication::exec();
    EXPECT_FALSE(QFileInfo::exists(scratch_path("first.png")));
}

}  // namespace
}  // namespace Tavrin
