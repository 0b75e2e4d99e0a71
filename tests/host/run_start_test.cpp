#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <signal.h>
#include <vector>
#include <string>

#include "host/limits.h"
#include "host/run_desktop.h"
#include "model/tapp.h"
#include "tests/host/run_test_support.h"

namespace Tavrin {
namespace {

// What the build callback and the first loop turn saw of the model.
struct Seen {
    bool built = false;
    bool desktop_state = false;
    std::string version;
    std::map<std::string, std::string> store;
    bool host_slots = false;
    bool store_handler = false;
    bool theme_handler_during_build = true;
    bool render_handler_during_build = true;
    std::string theme_in_loop;
    bool theme_handler_in_loop = false;
    bool render_handler_in_loop = false;
    // The window as the first loop turn found it (it is gone once the run returns).
    bool window_found = false;
    bool frameless = false;
    bool translucent = false;
    QSize minimum_size;
    QSize size;
};

// Runs the whole start-up on the stock definitions with the screenshot
// automation ending the loop after its first picture.
class Start : public test::ScratchSettingsTest {
protected:
    void SetUp() override {
        ScratchSettingsTest::SetUp();
        for (const char* name : {"TAVRIN_SHOT2", "TAVRIN_CLICK", "TAVRIN_SHOT_DELAY", "TAVRIN_THEME",
                                 "TAVRIN_THEME_DIR", "TAVRIN_WIDTH", "TAVRIN_HEIGHT"}) {
            env_.unset(name);
        }
        env_.set("TAVRIN_SHOT", scratch_path("start.png").toLocal8Bit());
        config_.organization = QCoreApplication::organizationName().toStdString();
        config_.app_name = QCoreApplication::applicationName().toStdString();
        config_.version = "2.5.0";
        config_.framework_root = TAVRIN_SOURCE_DIR;
        config_.style_dirs = {std::string(TAVRIN_SOURCE_DIR) + "/examples/demo/styles"};
        config_.build = [this](TApp& app) { observe(app); };
    }

    // Each run shows a window of its own title, so the test finds the one it made.
    int run() {
        static int runs = 0;
        title_ = "Start Test Window " + std::to_string(++runs);
        config_.window_title = title_;
        return run_desktop_on(test::qt_app(), config_);
    }

    void observe(TApp& app) {
        seen_.built = true;
        seen_.desktop_state = app.app_states.count("Desktop") == 1;
        seen_.version = app.app_version;
        seen_.store = app.settings_store;
        seen_.host_slots = app.open_url_handler && app.clipboard_handler && app.save_file_handler &&
                           app.timer_handler && app.post_handler;
        seen_.store_handler = static_cast<bool>(app.store_handler);
        seen_.theme_handler_during_build = static_cast<bool>(app.theme_changed_handler);
        seen_.render_handler_during_build = static_cast<bool>(app.render_handler);
        app.root_layer = "App";
        app.timer_handler(0, [this, &app] {
            seen_.theme_in_loop = app.active_theme;
            seen_.theme_handler_in_loop = static_cast<bool>(app.theme_changed_handler);
            seen_.render_handler_in_loop = static_cast<bool>(app.render_handler);
            if (QWidget* shown = window()) {
                seen_.window_found = true;
                seen_.frameless = shown->windowFlags().testFlag(Qt::FramelessWindowHint);
                seen_.translucent = shown->testAttribute(Qt::WA_TranslucentBackground);
                seen_.minimum_size = shown->minimumSize();
                seen_.size = shown->size();
            }
        });
    }

    QWidget* window() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowTitle() == QString::fromStdString(title_)) return w;
        }
        return nullptr;
    }

    DesktopAppConfig config_;
    std::string title_;
    Seen seen_;
};

TEST_F(Start, ModelIsReadyBeforeTheBuildCallback) {
    {
        QSettings settings;
        settings.setValue("store/update.check_hours", "5");
    }
    config_.update_manifest_url = "https://example.test/latest.json";
    EXPECT_EQ(run(), 0);
    ASSERT_TRUE(seen_.built);
    EXPECT_TRUE(seen_.desktop_state);
    EXPECT_EQ(seen_.version, "2.5.0");
    EXPECT_EQ(seen_.store["update.manifest_url"], "https://example.test/latest.json");
    EXPECT_EQ(seen_.store["update.platform_key"], "linux-x86_64");
    EXPECT_EQ(seen_.store["update.check_hours"], "5");
    EXPECT_TRUE(seen_.host_slots);
    EXPECT_TRUE(seen_.store_handler);
    EXPECT_FALSE(seen_.theme_handler_during_build);
    EXPECT_FALSE(seen_.render_handler_during_build);
    EXPECT_TRUE(seen_.theme_handler_in_loop);
    EXPECT_TRUE(seen_.render_handler_in_loop);
}

// The host has no application of its own: without a build callback nothing is wired,
// yet the window shows and the screenshot is taken.
TEST_F(Start, WithoutABuildCallbackTheStockWindowStillRuns) {
    config_.build = nullptr;
    env_.set("TAVRIN_WIDTH", "480");
    env_.set("TAVRIN_HEIGHT", "300");
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(seen_.built);
    // The window is gone with the run; its screenshot shows it was there at its size.
    EXPECT_EQ(QImage(scratch_path("start.png")).size(), QSize(480, 300));
}

TEST_F(Start, ShowsAFramelessSizedWindowAndTakesTheScreenshot) {
    env_.set("TAVRIN_WIDTH", "480");
    env_.set("TAVRIN_HEIGHT", "300");
    EXPECT_EQ(run(), 0);
    ASSERT_TRUE(seen_.window_found);
    EXPECT_TRUE(seen_.frameless);
    EXPECT_TRUE(seen_.translucent);
    EXPECT_EQ(seen_.minimum_size, QSize(360, 240));
    EXPECT_EQ(seen_.size, QSize(480, 300));
    const QImage shot(scratch_path("start.png"));
    EXPECT_EQ(shot.size(), QSize(480, 300));
    EXPECT_EQ(QCoreApplication::applicationVersion(), "2.5.0");
    EXPECT_EQ(window(), nullptr);  // gone with the run
}

// A size the window system cannot take is cut to the largest it can, and the
// screenshot shows the window as it is.
TEST_F(Start, OversizedWindowIsClampedAndStillPhotographed) {
    env_.set("TAVRIN_WIDTH", "99999999");
    env_.set("TAVRIN_HEIGHT", "200");
    EXPECT_EQ(run(), 0);
    ASSERT_TRUE(seen_.window_found);
    EXPECT_EQ(seen_.size, QSize(limits::window_side, 200));
    const QImage shot(scratch_path("start.png"));
    EXPECT_EQ(shot.size(), QSize(limits::window_side, 200));
}

// Run 1 leaves a timer armed, a request unanswered and a child running when it
// quits; none of them may reach its model, or anything else, in run 2.
TEST_F(Start, TwoRunsOnOneApplicationLeaveNothingOfTheFirstBehind) {
    QTcpServer silent;  // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent,
                     [&] { held.push_back(silent.nextPendingConnection()); });
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/never";
    // What reaches run 1's callbacks once run 1 has returned.
    auto late = std::make_shared<std::vector<std::string>>();
    auto first_done = std::make_shared<bool>(false);
    const auto after_first = [late, first_done](const char* what) {
        if (*first_done) late->push_back(what);
    };
    auto child_pid = std::make_shared<qint64>(0);

    env_.set("TAVRIN_SHOT_DELAY", "400");
    config_.update_manifest_url = url;  // arms the update check's own timer too
    config_.build = [this, url, after_first, child_pid](TApp& app) {
        observe(app);
        app.timer_handler(1500, [after_first] { after_first("timer"); });
        app.http(HttpRequest{"GET", url, {}, {}, {}}, [after_first](const HttpResponse&) { after_first("http"); });
        app.process_handler(
            {"/bin/sh", "-c", "echo $$; exec sleep 30"},
            [child_pid](const std::string& line) { *child_pid = std::stoll(line); },
            [after_first](int) { after_first("exit"); });
    };
    EXPECT_EQ(run(), 0);
    *first_done = true;
    const std::string first_title = title_;
    EXPECT_EQ(window(), nullptr);
    ASSERT_GT(*child_pid, 0);
    EXPECT_NE(::kill(static_cast<pid_t>(*child_pid), 0), 0);  // killed and reaped
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QNetworkReply*>().isEmpty());

    // Run 2 outlives run 1's timers (1500 ms and the update check's 3000 ms).
    env_.set("TAVRIN_SHOT_DELAY", "3500");
    config_.update_manifest_url.clear();
    config_.build = [this](TApp& app) { observe(app); };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(*late, std::vector<std::string>{});
    EXPECT_FALSE(held.empty());
    for (QTcpSocket* socket : held) {
        EXPECT_NE(socket->state(), QAbstractSocket::ConnectedState);  // the request went with its run
    }
}

TEST_F(Start, ChosenThemeIsActiveAndNotSaved) {
    env_.set("TAVRIN_THEME", "Light (vevarurizivurizov)");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(seen_.theme_in_loop, "Light (vevarurizivurizov)");
    EXPECT_FALSE(QSettings().contains("themes/active_theme"));
}

TEST_F(Start, SavedThemeIsUsedAndLeftAsItWas) {
    {
        QSettings settings;
        settings.setValue("themes/active_theme", "Dusk (vevarurizivurizov)");
    }
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(seen_.theme_in_loop, "Dusk (vevarurizivurizov)");
    EXPECT_EQ(QSettings().value("themes/active_theme").toString(), "Dusk (vevarurizivurizov)");
}

TEST_F(Start, UnknownOrEmptyThemeFallsBackToTheFirstAndSavesNothing) {
    for (const char* id : {"No Such Theme", ""}) {
        SCOPED_TRACE(id);
        env_.set("TAVRIN_THEME", id);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(seen_.theme_in_loop, "Dark (vevarurizivurizov)");  // first in id order
        EXPECT_FALSE(QSettings().contains("themes/active_theme"));
    }
}

TEST_F(Start, ThemeOfAnAddedDirectoryBecomesActiveOnceTheDirectoriesAreLoaded) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("more-themes"));
    QFile theme(scratch_path("more-themes/harbour.json"));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write(R"({"Harbour": {"_meta": {"publisher": "tests", "type": "dark"}, "Foreground": "#ffffff"}})");
    theme.close();
    env_.set("TAVRIN_THEME_DIR", scratch_path("more-themes").toLocal8Bit());
    env_.set("TAVRIN_THEME", "Harbour (tests)");
    std::string during_build;
    config_.build = [this, &during_build](TApp& app) {
        during_build = app.active_theme;
        observe(app);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(during_build, "Dark (vevarurizivurizov)");  // not loaded yet: the first stock theme
    EXPECT_EQ(seen_.theme_in_loop, "Harbour (tests)");
    EXPECT_FALSE(QSettings().contains("themes/active_theme"));
}

TEST_F(Start, WindowIconFromTheFrameworkIconsAndTheDesktopFileName) {
    const QString old_desktop_file = QGuiApplication::desktopFileName();
    QApplication::setWindowIcon(QIcon());
    config_.icon = "logo_tavrin_badge";  // only among the framework's icons
    config_.desktop_file_name = "tavrin-start-test";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(QApplication::windowIcon().availableSizes().size(), 7);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "tavrin-start-test");

    // An empty name leaves the one handed over before alone.
    config_.icon.clear();
    config_.desktop_file_name.clear();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "tavrin-start-test");
    QApplication::setWindowIcon(QIcon());
    QGuiApplication::setDesktopFileName(old_desktop_file);
}

}  // namespace
}  // namespace Tavrin
