/*
 * Drives the handlers that the desktop host installs on a TApp, together with its window sizing,
 * first-frame hook and warm-ups, against real Qt objects. A test calls a handler, lets spin_until
 * run the event loop where the work is queued, then checks a log, a file, QSettings or a caught
 * URL. The save handler blocks in a modal dialog, so its answer has to be scheduled before the
 * call. Several helpers change state of the whole process (descriptor 2, URL handlers, the file
 * size limit) and put it back in their destructors, so their scopes decide what a check sees.
 */
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "desktop/media_backend.h"
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include "host/limits.h"
#include "host/run_desktop.h"
#include "model/tapp.h"
#include "tests/host/run_test_support.h"

namespace Tavrin {
namespace {

using test::ScratchSettingsTest;

// Runs the event loop until `done` holds or a generous limit passes.
template <typename Done>
bool spin_until(Done done, int limit_ms = 10000) {
    // The condition is polled from a 1 ms timer inside a nested loop, so it needs no signal of its
    // own. Passing a condition that stays false turns the call into a plain wait of limit_ms,
    // which several tests use to give unwanted work a chance to happen.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.start(limit_ms);
    // A condition that already holds skips the loop, so no events are processed in that case. The
    // result is asked for afresh afterwards, because the loop ends the same way on success and on
    // timeout.
    if (!done()) loop.exec();
    return done();
}

// Actions and render requests go into the one log_, so its order shows which came first and its
// size tells a test when to stop waiting.
class HostServices : public ScratchSettingsTest {
protected:
    void SetUp() override {
        ScratchSettingsTest::SetUp();
        install_host_services(app_);
        app_.render_handler = [this] { log_.push_back("render"); };
    }
    TApp app_;
    std::vector<std::string> log_;
};

TEST_F(HostServices, TimerRunsTheActionFromTheLoopThenRenders) {
    app_.timer_handler(5, [this] { log_.push_back("action"); });
    // An empty log straight after the call shows that the action was deferred and not run inside
    // timer_handler.
    EXPECT_TRUE(log_.empty());
    ASSERT_TRUE(spin_until([this] { return log_.size() == 2; }));
    EXPECT_EQ(log_, (std::vector<std::string>{"action", "render"}));
}

TEST_F(HostServices, NegativeTimerDelayStillRuns) {
    app_.timer_handler(-10, [this] { log_.push_back("action"); });
    ASSERT_TRUE(spin_until([this] { return log_.size() == 2; }));
    EXPECT_EQ(log_.front(), "action");
}

// Two posts give four entries: each action is followed by its own render, and the renders are not
// merged into one at the end.
TEST_F(HostServices, PostIsQueuedNeverRunInsideTheCaller) {
    app_.post_handler([this] { log_.push_back("first"); });
    app_.post_handler([this] { log_.push_back("second"); });
    EXPECT_TRUE(log_.empty());
    ASSERT_TRUE(spin_until([this] { return log_.size() == 4; }));
    EXPECT_EQ(log_, (std::vector<std::string>{"first", "render", "second", "render"}));
}

TEST_F(HostServices, PostWithoutRenderHandlerJustRuns) {
    // Calling an empty std::function throws, so the posted action has to run without the render
    // step that normally follows it.
    app_.render_handler = nullptr;
    bool ran = false;
    app_.post_handler([&ran] { ran = true; });
    EXPECT_TRUE(spin_until([&ran] { return ran; }));
}

TEST_F(HostServices, ClipboardTakesTheText) {
    // The two escaped bytes are a single character in UTF-8, so the 14 bytes passed in must arrive
    // as 13 characters. A Latin-1 conversion would give 14.
    app_.clipboard_handler("copied text \xC3\xA4");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QString::fromUtf8("copied text \xC3\xA4"));
}

// setUrlHandler finds the receiving method by its name, so open has to stay a slot that takes a
// QUrl. Q_OBJECT in a .cpp file is also why the .moc file is included at the very end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// What the process writes to standard error while it is alive.
class StderrCapture {
public:
    // Redirects the descriptor and not a stream object, so output that bypasses stdio is caught
    // too. The flush comes before the switch; otherwise text buffered earlier would land in the
    // capture.
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() {
        // Descriptor 2 goes back to its old target before the file is closed. After text() this
        // call does nothing.
        restore();
        std::fclose(file_);
    }
    // A copy would hold the same saved descriptor and FILE, and both would be closed twice.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() {
        // Reading ends the capture: restoring first flushes pending output into the file, and
        // whatever is written later goes to the real standard error.
        restore();
        std::string out;
        // The duplicated descriptor shares its file offset with file_, so the position stands
        // behind the captured text until it is rewound.
        std::rewind(file_);
        // The value stays an int until it has been compared, so a 0xFF byte is not taken for EOF.
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) out += static_cast<char>(c);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        // Must run while descriptor 2 still points at the file, or buffered output would escape
        // the capture.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    // The duplicate of the original standard error; -1 once it has been put back, which lets
    // restore() run twice.
    int saved_;
};

// Every scheme of the table has a catching handler, so whatever passes the
// filter lands here instead of on the desktop.
class CatchingHandlers {
public:
    CatchingHandlers() {
        for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    // URL handlers are registered for the whole process, so they are withdrawn here, while the
    // catcher member still exists, and do not carry over into later tests.
    ~CatchingHandlers() {
        for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    CatchingHandlers(const CatchingHandlers&) = delete;
    CatchingHandlers& operator=(const CatchingHandlers&) = delete;
    UrlCatcher catcher;

private:
    // A new filter case with another scheme needs an entry here as well: without one, a URL that
    // passed the filter would go to the real desktop.
    static constexpr const char* schemes[] = {"http", "https", "file", "smb", "javascript", "data", "ftp", ""};
};

TEST_F(HostServices, OpenUrlParsesTolerantlyAndHandsOverToTheDesktop) {
    CatchingHandlers handlers;
    app_.open_url_handler("http://host/a b?q=1");
    // The URL is caught without running the loop, so the hand-over happens inside the call. The
    // size is asserted because front() on an empty list is undefined.
    ASSERT_EQ(handlers.catcher.urls.size(), 1);
    EXPECT_EQ(handlers.catcher.urls.front().toString(QUrl::FullyEncoded), "http://host/a%20b?q=1");
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
// The stderr_line is compared as a whole, including its line end.
struct OpenUrlCase {
    const char* name;
    const char* url;
    bool opened;
    const char* stderr_line;  // empty: nothing written
};

class OpenUrlFilter : public HostServices, public ::testing::WithParamInterface<OpenUrlCase> {};

TEST_P(OpenUrlFilter, OnlyWebAddressesReachTheDesktop) {
    CatchingHandlers handlers;
    StderrCapture captured;
    app_.open_url_handler(GetParam().url);
    EXPECT_EQ(captured.text(), GetParam().stderr_line);
    EXPECT_EQ(handlers.catcher.urls.size(), GetParam().opened ? 1 : 0);
    EXPECT_TRUE(log_.empty()) << "opening a URL requests no render";
}

// The cases tell the checks apart. QUrl lowers the scheme, so CapitalHttps opens and CapitalFile
// is reported as "file". SpaceBeforeFile expects the invalid-URL message, not the one for its
// scheme. CapitalHttpWithoutSlashes has a valid scheme, but the rest is parsed as a path, so the
// host is missing. In UserinfoBeforeTheHost the part before the @ is user information; scheme and
// host are both present, so it opens.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrlFilter,
    ::testing::Values(
        OpenUrlCase{"Http", "http://example.org/notes", true, ""},
        OpenUrlCase{"CapitalHttps", "HTTPS://Example.org/download", true, ""},
        OpenUrlCase{"File", "file:///etc/passwd", false,
                    "Tavrin: not opening a URL of scheme \"file\": only http and https URLs are opened.\n"},
        OpenUrlCase{"Smb", "smb://host/share/notes.desktop", false,
                    "Tavrin: not opening a URL of scheme \"smb\": only http and https URLs are opened.\n"},
        OpenUrlCase{"JavaScript", "javascript:alert(1)", false,
                    "Tavrin: not opening a URL of scheme \"javascript\": only http and https URLs are opened.\n"},
        OpenUrlCase{"Data", "data:text/html,<b>x</b>", false,
                    "Tavrin: not opening a URL of scheme \"data\": only http and https URLs are opened.\n"},
        OpenUrlCase{"Relative", "docs/readme.md", false,
                    "Tavrin: not opening a URL without a scheme: only http and https URLs are opened.\n"},
        OpenUrlCase{"SchemeRelative", "//example.org/x", false,
                    "Tavrin: not opening a URL without a scheme: only http and https URLs are opened.\n"},
        OpenUrlCase{"HttpWithoutHost", "http:///etc/passwd", false,
                    "Tavrin: not opening an http URL without a host.\n"},
        OpenUrlCase{"CapitalFile", "FILE:///etc/passwd", false,
                    "Tavrin: not opening a URL of scheme \"file\": only http and https URLs are opened.\n"},
        OpenUrlCase{"SpaceBeforeFile", " file:///etc/passwd", false,
                    "Tavrin: not opening an invalid URL: only http and https URLs are opened.\n"},
        OpenUrlCase{"TabBeforeJavaScript", "\tjavascript:alert(1)", false,
                    "Tavrin: not opening an invalid URL: only http and https URLs are opened.\n"},
        OpenUrlCase{"CapitalHttpWithoutSlashes", "HTTP:example.org", false,
                    "Tavrin: not opening an http URL without a host.\n"},
        OpenUrlCase{"UserinfoBeforeTheHost", "http://example.org@evil.test/", true, ""},
        OpenUrlCase{"Empty", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The toolkit's own dialog, so a test can answer it.
void use_toolkit_dialogs() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true); }

// Says yes when the save dialog asks whether to replace an existing file; the
// question runs its own loop inside the dialog's accept.
void confirm_overwrite() {
    // The timer outlives this function, hence the application as its parent and the shared
    // counter. It has to be running before the dialog is accepted, because accept() does not
    // return while the question is open. If no question comes, it gives up on the 201st tick,
    // about one second later at 5 ms each. It is removed with deleteLater because it is inside its
    // own handler.
    auto* poll = new QTimer(QCoreApplication::instance());
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible() || !box->button(QMessageBox::Yes)) continue;
            box->button(QMessageBox::Yes)->click();
            poll->deleteLater();
            return;
        }
        if (++*tries > 200) {
            poll->deleteLater();
        }
    });
    poll->start(5);
}

// Answers the next modal save dialog: selects `path` and accepts, or rejects when empty.
void answer_save_dialog(const QString& path, QString* start_selection) {
    // To be called before the save, which blocks in the dialog's own loop; the zero timer fires
    // inside that loop. While no modal file dialog is active it schedules itself again.
    // start_selection may be null, but otherwise has to live until the dialog is answered.
    QTimer::singleShot(0, [path, start_selection] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            answer_save_dialog(path, start_selection);
            return;
        }
        // Read before selectFile replaces it, so the caller gets the name the dialog itself
        // proposed.
        const QStringList selected = dialog->selectedFiles();
        if (start_selection && !selected.isEmpty()) *start_selection = selected.front();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        confirm_overwrite();
        static_cast<QDialog*>(dialog)->accept();  // public through the base
    });
}

TEST_F(HostServices, SaveFileWritesTheChosenFile) {
    use_toolkit_dialogs();
    const QString target = scratch_path("saved.txt");
    QString start;
    answer_save_dialog(target, &start);
    int calls = 0;
    bool result = false;
    // The explicit length of 8 (4 + 1 + 3) keeps the zero byte and the text behind it; built from
    // the pointer alone, the string would end after "line".
    app_.save_file_handler("report.txt", "unused", std::string("line\0two", 8), [&](bool ok) {
        ++calls;
        result = ok;
    });
    // Nothing spins the loop in between, so the callback has to run exactly once before
    // save_file_handler returns.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result);
    EXPECT_TRUE(start.endsWith("/report.txt")) << start.toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("line\0two", 8));
    EXPECT_TRUE(log_.empty());  // no render request
}

// Files this process writes may grow only to `bytes` while it lives: a write past
// that fails with EFBIG (SIGXFSZ ignored) instead of ending the process.
class FileSizeLimit {
public:
    // Only the soft limit is lowered; the hard limit stays, which lets an unprivileged process
    // raise it again. SIGXFSZ is ignored before the limit takes effect, and the destructor goes
    // the other way round, so the signal's default action cannot end the process in between. The
    // limit holds for every file the process writes, so keep the scope small.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(HostServices, ASaveThatFailsPartWayLeavesTheOldFileAsItWas) {
    use_toolkit_dialogs();
    const QString target = scratch_path("report.txt");
    // Existing content is not touched by the limit. Only the new write of 100000 bytes runs into
    // the 1000 allowed, after part of it could have been written.
    const QByteArray old_content(4096, 'o');
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(old_content), old_content.size());
    }
    answer_save_dialog(target, nullptr);
    int calls = 0;
    // Starts as the opposite of the expected value, so a callback that does not come cannot pass
    // for a reported failure.
    bool result = true;
    {
        // The block lifts the limit before the checks below run.
        const FileSizeLimit limit(1000);
        app_.save_file_handler("report.txt", "", std::string(100000, 'n'), [&](bool ok) {
            ++calls;
            result = ok;
        });
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray now = file.readAll();
    // The sizes are compared first, and the contents through a bool, so a failure does not print
    // thousands of bytes.
    EXPECT_EQ(now.size(), old_content.size());
    EXPECT_TRUE(now == old_content) << "the old file is byte-identical";
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"report.txt"}) << "no partial file is left";
}

TEST_F(HostServices, SavingOverAFileReplacesItWhole) {
    use_toolkit_dialogs();
    const QString target = scratch_path("report.txt");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The old file is far longer than the new text, so a save that wrote over its start
        // without truncating would leave a visible tail.
        file.write(QByteArray(4096, 'o'));
    }
    answer_save_dialog(target, nullptr);
    bool result = false;
    app_.save_file_handler("report.txt", "", "short", [&](bool ok) { result = ok; });
    EXPECT_TRUE(result);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "short");
}

TEST_F(HostServices, CancelledSaveCompletesWithFalseAndWritesNothing) {
    use_toolkit_dialogs();
    // A null path makes the helper reject the dialog. The callback still has to come, once and
    // with false.
    answer_save_dialog(QString(), nullptr);
    int calls = 0;
    bool result = true;
    app_.save_file_handler("report.txt", "", "content", [&](bool ok) {
        ++calls;
        result = ok;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

class StoreHandler : public ScratchSettingsTest {};

TEST_F(StoreHandler, ValuesPersistAndComeBackAtTheNextStart) {
    TApp first;
    install_store_handler(first);
    first.store_handler("update.skip_version", "3.1.0");
    first.store_handler("other", "x");
    EXPECT_EQ(QSettings().value("store/update.skip_version").toString(), "3.1.0");

    // A second TApp plays the next start of the program: it shares nothing with the first except
    // what QSettings holds.
    TApp next;
    load_stored_settings(next);
    EXPECT_EQ(next.settings_store["update.skip_version"], "3.1.0");
    EXPECT_EQ(next.settings_store["other"], "x");
}

TEST_F(StoreHandler, EmptyValueRemovesTheKey) {
    TApp app;
    install_store_handler(app);
    app.store_handler("k", "v");
    app.store_handler("k", "");
    EXPECT_FALSE(QSettings().contains("store/k"));
    TApp next;
    load_stored_settings(next);
    // Uses count because indexing the map would insert the missing key.
    EXPECT_EQ(next.settings_store.count("k"), 0u);
}

TEST_F(StoreHandler, EmptyOrSeparatorOnlyKeysLeaveTheSavedValuesAlone) {
    TApp app;
    install_store_handler(app);
    app.store_handler("keep", "1");
    app.store_handler("nested/keep", "2");
    // QSettings drops surplus slashes and removes a key together with everything below it. A key
    // of slashes put behind "store/" would thus come down to "store" itself, and removing that
    // would wipe every saved value.
    for (const char* key : {"", "/", "//", "///"}) {
        SCOPED_TRACE(key);
        app.store_handler(key, "");
        app.store_handler(key, "value");
        EXPECT_EQ(QSettings().value("store/keep").toString(), "1");
        EXPECT_EQ(QSettings().value("store/nested/keep").toString(), "2");
    }
    TApp next;
    load_stored_settings(next);
    // The nested key is still saved, as the next check shows, but loading brings back only keys
    // directly under "store".
    EXPECT_EQ(next.settings_store, (std::map<std::string, std::string>{{"keep", "1"}}));
    EXPECT_EQ(QSettings().allKeys(), (QStringList{"store/keep", "store/nested/keep"}));
}

TEST_F(StoreHandler, KeyWithSlashIsNotLoadedBack) {
    TApp app;
    install_store_handler(app);
    // QSettings takes the slash as a group separator, so the value ends up one level deeper, at
    // store/a/b, where loading does not pick it up.
    app.store_handler("a/b", "nested");
    TApp next;
    load_stored_settings(next);
    EXPECT_TRUE(next.settings_store.empty());
}

TEST_F(StoreHandler, ThemeChangesAreSavedAndChosenAtTheNextStart) {
    // With the variable unset and a default config, the saved id is what start_theme_id has to
    // return.
    env_.unset("TAVRIN_THEME");
    TApp app;
    install_theme_changed_handler(app);
    app.theme_changed_handler("Light (abc)");
    EXPECT_EQ(QSettings().value("themes/active_theme").toString(), "Light (abc)");
    EXPECT_EQ(start_theme_id(DesktopAppConfig{}), "Light (abc)");
}

class WindowSize : public ScratchSettingsTest {};

TEST_F(WindowSize, ReadsTheEnvironmentLikeStrtol) {
    struct Case {
        const char* width;  // nullptr: unset
        const char* height;
        QSize minimum;
        QSize size;
    };
    // strtol skips the space, takes the sign and stops at the "p", so " +800px" gives 800. "abc"
    // gives 0, which is raised to 1, as is -40. Twenty nines overflow to the largest long and end
    // at limits::window_side. The minimum is 360 by 240 unless the size is smaller on that axis:
    // 200 by 100 lowers both.
    const Case cases[] = {
        {nullptr, nullptr, {360, 240}, {1000, 700}},
        {"200", "100", {200, 100}, {200, 100}},
        {"5000", " +800px", {360, 240}, {5000, 800}},
        {"abc", "", {1, 1}, {1, 1}},
        {"-40", "0", {1, 1}, {1, 1}},
        {"99999999999999999999", "300", {360, 240}, {limits::window_side, 300}},
        {"99999999", "99999999", {360, 240}, {limits::window_side, limits::window_side}},
    };
    for (const Case& c : cases) {
        test::EnvGuard env;
        c.width ? env.set("TAVRIN_WIDTH", c.width) : env.unset("TAVRIN_WIDTH");
        c.height ? env.set("TAVRIN_HEIGHT", c.height) : env.unset("TAVRIN_HEIGHT");
        QWidget window;
        apply_window_size(window);
        EXPECT_EQ(window.minimumSize(), c.minimum) << (c.width ? c.width : "unset");
        EXPECT_EQ(window.size(), c.size) << (c.width ? c.width : "unset");
        EXPECT_EQ(window.maximumSize(), QSize(limits::window_side, limits::window_side));
    }
}

// The action waits for the window's first frame and runs once, not again on later frames.
TEST(FirstFrame, ActionRunsOnceAfterTheFirstPaint) {
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    bool painted_before = false;
    after_first_frame(&window, [&] {
        ++runs;
        painted_before = window.isVisible();
    });
    // Waits the full 50 ms, since the condition cannot hold; an action that did not wait for a
    // frame would show up here.
    spin_until([] { return false; }, 50);
    EXPECT_EQ(runs, 0);  // not shown: no frame yet
    window.show();
    ASSERT_TRUE(spin_until([&runs] { return runs == 1; }));
    EXPECT_TRUE(painted_before);
    // Two more reasons to paint, followed by another wait, so a hook left in place would raise the
    // count to 2.
    window.repaint();
    window.resize(300, 150);
    spin_until([] { return false; }, 50);
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, WindowGoneFirstRunsNothing) {
    bool ran = false;
    {
        QWidget window;
        // This window is destroyed without ever being shown, so no frame comes.
        after_first_frame(&window, [&ran] { ran = true; });
    }
    {
        // Painted, but gone before the loop gets to the action.
        QWidget window;
        after_first_frame(&window, [&ran] { ran = true; });
        window.show();
        // repaint() paints at once, without the event loop, so the frame has happened by the time
        // the window is destroyed.
        window.repaint();
    }
    spin_until([] { return false; }, 50);
    EXPECT_FALSE(ran);
    after_first_frame(nullptr, [&ran] { ran = true; });
    EXPECT_FALSE(ran);
}

// Fonts loaded with a warm-up running, just ended or started and ended at once
// are the fonts of the plain start.
TEST(FontWarmup, FontsMeasureAsWithoutIt) {
    const QFont font = QGuiApplication::font();
    const QString sample = QStringLiteral("Every screen here is described in Wendra files");
    // Both reference values are taken before any warm-up starts.
    const int plain = QFontMetrics(font).horizontalAdvance(sample);
    const QStringList families = QFontDatabase::families();
    for (int round = 0; round < 3; ++round) {
        // Lives for one round, so the measurement below is made before its destructor ends it, and
        // each round starts a new one.
        const FontWarmup fonts;
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance(sample), plain);
    }
    { const FontWarmup ended_at_once; }
    EXPECT_EQ(QFontDatabase::families(), families);
}

class MediaWarmup : public ScratchSettingsTest {};

TEST_F(MediaWarmup, NamedThreadFinishesAndDeletesItself) {
    if (!media_backend_status().available) GTEST_SKIP() << "video unavailable: " << media_backend_status().reason;
    // The QPointer becomes null when the thread object is deleted, which is how the tests notice
    // that it removed itself; a plain pointer would dangle.
    QPointer<QThread> thread = start_media_warmup();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->objectName(), "tavrin-mm-warmup");
    // Its loop runs for 1500 ms unless asked to stop.
    spin_until([] { return false; }, 1000);
    // Checked after 1000 of the 1500 ms, which leaves a margin of 500 ms on a slow machine. The
    // null test comes first because the object may be gone.
    EXPECT_TRUE(thread && thread->isRunning());
    EXPECT_TRUE(spin_until([&thread] { return thread.isNull(); }));
}

// Where the back end cannot make a player the warm-up makes nothing and ends at once.
TEST_F(MediaWarmup, WithoutAMediaBackendTheThreadEndsWithoutWarmingUp) {
    // The counterpart of the skip in the test above: depending on the machine, one of the two
    // runs.
    if (media_backend_status().available) GTEST_SKIP() << "the media back end works here";
    QPointer<QThread> thread = start_media_warmup();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->objectName(), "tavrin-mm-warmup");
    EXPECT_TRUE(spin_until([&thread] { return thread.isNull(); }));
}

TEST_F(MediaWarmup, QuittingStopsTheThreadBeforeTheLoopReturns) {
    QPointer<QThread> thread = start_media_warmup();
    ASSERT_TRUE(thread);
    // Quitting has no effect before exec() has started, so it is queued to fire from inside the
    // loop.
    QTimer::singleShot(0, &test::qt_app(), &QCoreApplication::quit);
    QApplication::exec();
    // The about-to-quit handler waited for it, so it has finished already.
    EXPECT_TRUE(thread.isNull() || thread->isFinished());
    // Gives the loop a chance to carry out the pending deletion, so the thread object is not left
    // over for later tests.
    spin_until([&thread] { return thread.isNull(); });
}

}  // namespace
}  // namespace Tavrin

#include "run_services_test.moc"
