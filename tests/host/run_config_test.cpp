/*
 * Checks the start-up helpers that work on DesktopAppConfig: its defaults, the switch to an
 * installed directory layout, the choice of the start theme, the filling of TApp::settings_store,
 * and the failure exit of run_desktop_on. Two orders of precedence run through the tests. For the
 * theme, the environment beats the saved setting, which beats the configured default; for the
 * store, saved values beat seeded ones, which is why seed_update_settings is called before
 * load_stored_settings. Tests that touch saved settings, the environment or the disk use the
 * scratch fixture, while the others work in memory.
 */
#include <QApplication>
#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include "host/run_desktop.h"
#include "model/tapp.h"
#include "tests/host/run_test_support.h"

namespace Tavrin {
namespace {

using test::ScratchSettingsTest;

// Pins the values an application gets when it configures nothing. The empty manifest URL matters
// beyond this test, since it keeps the update settings from being seeded.
TEST(RunConfig, DefaultsNameTheStockApplication) {
    const DesktopAppConfig config;
    EXPECT_EQ(config.organization, "mirdalsoftware");
    EXPECT_EQ(config.app_name, "Tavrin");
    EXPECT_EQ(config.window_title, "Tavrin");
    EXPECT_EQ(config.icon, "");
    EXPECT_EQ(config.desktop_file_name, "");
    EXPECT_EQ(config.version, "");
    EXPECT_EQ(config.update_manifest_url, "");
    EXPECT_EQ(config.update_platform_key, "");
    EXPECT_EQ(config.update_check_hours, 24);
    EXPECT_EQ(config.default_theme, "Dark (vevarurizivurizov)");
    EXPECT_EQ(config.framework_root, "");
    EXPECT_TRUE(config.style_dirs.empty());
    EXPECT_TRUE(config.icon_dirs.empty());
    EXPECT_TRUE(config.media_dirs.empty());
    EXPECT_FALSE(config.build);
}

// The scratch directory plays the part of the directory that holds the executable.
class InstalledLayout : public ScratchSettingsTest {
protected:
    // These source paths need not exist, as they are compared as strings. Two style directories
    // are listed so that a replaced list, with one entry, differs from an extended one.
    DesktopAppConfig configured() const {
        DesktopAppConfig config;
        config.framework_root = "/src/tavrin";
        config.style_dirs = {"/src/app/styles", "/src/more"};
        config.icon_dirs = {"/src/app/icons"};
        config.media_dirs = {"/src/app/media"};
        return config;
    }
    // Creates missing parents too. A failed ASSERT here returns from this helper, not from the
    // calling test.
    void make(const QString& sub) { ASSERT_TRUE(QDir(dir_.path()).mkpath(sub)); }
    std::string exe_dir() const { return dir_.path().toStdString(); }
};

TEST_F(InstalledLayout, AbsentLayoutKeepsTheConfiguration) {
    make("assets/tavrin");  // no styles below it: not an installed layout
    DesktopAppConfig config = configured();
    use_installed_layout(config, exe_dir());
    EXPECT_EQ(config.framework_root, "/src/tavrin");
    EXPECT_EQ(config.style_dirs, (std::vector<std::string>{"/src/app/styles", "/src/more"}));
    EXPECT_EQ(config.icon_dirs, std::vector<std::string>{"/src/app/icons"});
    EXPECT_EQ(config.media_dirs, std::vector<std::string>{"/src/app/media"});
}

TEST_F(InstalledLayout, ReplacesDirectoriesAndDropsMediaWhenAbsent) {
    // This directory alone marks an installed layout. The application's styles and icons are then
    // pointed at installed paths although neither directory exists here, while the media list is
    // emptied instead of keeping its source path.
    make("assets/tavrin/styles");
    DesktopAppConfig config = configured();
    use_installed_layout(config, exe_dir());
    EXPECT_EQ(config.framework_root, exe_dir() + "/assets/tavrin");
    EXPECT_EQ(config.style_dirs, std::vector<std::string>{exe_dir() + "/assets/app/styles"});
    EXPECT_EQ(config.icon_dirs, std::vector<std::string>{exe_dir() + "/assets/app/icons"});
    EXPECT_TRUE(config.media_dirs.empty());
}

TEST_F(InstalledLayout, TakesTheInstalledMediaDirectory) {
    make("assets/tavrin/styles");
    make("assets/app/media");
    DesktopAppConfig config = configured();
    // A second entry shows that the whole list is replaced, not just its first element.
    config.media_dirs.push_back("/elsewhere");
    use_installed_layout(config, exe_dir());
    EXPECT_EQ(config.media_dirs, std::vector<std::string>{exe_dir() + "/assets/app/media"});
}

class ThemeChoice : public ScratchSettingsTest {
protected:
    void save_theme(const QString& id) {
        // A default-constructed QSettings takes its location from the application's organization
        // and name, so instances built separately reach the same store.
        QSettings settings;
        settings.setValue("themes/active_theme", id);
    }
};

TEST_F(ThemeChoice, EnvironmentWinsOverSettingAndDefault) {
    save_theme("Saved");
    env_.set("TAVRIN_THEME", "From Env");
    EXPECT_EQ(start_theme_id(DesktopAppConfig{}), "From Env");
}

// A variable that is set but empty differs from one that is unset: the result is the empty id, not
// "Saved".
TEST_F(ThemeChoice, EmptyEnvironmentValueIsStillAChoice) {
    save_theme("Saved");
    env_.set("TAVRIN_THEME", "");
    EXPECT_EQ(start_theme_id(DesktopAppConfig{}), "");
}

TEST_F(ThemeChoice, SettingWinsOverDefault) {
    // A value inherited from the environment would win over the saved one.
    env_.unset("TAVRIN_THEME");
    save_theme("Saved");
    EXPECT_EQ(start_theme_id(DesktopAppConfig{}), "Saved");
}

TEST_F(ThemeChoice, DefaultWhenNothingNamesATheme) {
    env_.unset("TAVRIN_THEME");
    DesktopAppConfig config;
    config.default_theme = "Light (x)";
    EXPECT_EQ(start_theme_id(config), "Light (x)");
}

TEST(UpdateSettings, NothingWithoutAManifestUrl) {
    TApp app;
    DesktopAppConfig config;
    // A platform key on its own seeds nothing; the manifest URL switches the whole group on.
    config.update_platform_key = "key";
    seed_update_settings(app, config);
    EXPECT_TRUE(app.settings_store.empty());
}

TEST(UpdateSettings, SeedsAllThreeKeys) {
    struct Case {
        std::string key;
        std::int32_t hours;
        std::string want_key;
        std::string want_hours;
    };
    // An empty key falls back to "linux-x86_64", while a given key is kept. Hours become decimal
    // text with no clamping: 0 and -7 pass through unchanged, and so does 2147483647, the largest
    // 32-bit value.
    const Case cases[] = {
        {"", 24, "linux-x86_64", "24"},
        {"win-arm", 0, "win-arm", "0"},
        {"", -7, "linux-x86_64", "-7"},
        {"", 2147483647, "linux-x86_64", "2147483647"},
    };
    for (const Case& c : cases) {
        TApp app;
        DesktopAppConfig config;
        config.update_manifest_url = "https://example.test/latest.json";
        config.update_platform_key = c.key;
        config.update_check_hours = c.hours;
        seed_update_settings(app, config);
        // Comes before the lookups below because operator[] inserts a missing key and would change
        // the size.
        EXPECT_EQ(app.settings_store.size(), 3u);
        EXPECT_EQ(app.settings_store["update.manifest_url"], "https://example.test/latest.json");
        EXPECT_EQ(app.settings_store["update.platform_key"], c.want_key);
        EXPECT_EQ(app.settings_store["update.check_hours"], c.want_hours);
    }
}

class StoredSettings : public ScratchSettingsTest {};

TEST_F(StoredSettings, StoredKeysOverrideTheSeededOnes) {
    {
        // The inner scope destroys this object, which writes pending changes out before the values
        // are loaded.
        QSettings settings;
        settings.setValue("store/update.check_hours", "6");
        settings.setValue("store/update.last_check", "1700000000");
        settings.setValue("elsewhere", "not in the store");
    }
    TApp app;
    DesktopAppConfig config;
    config.update_manifest_url = "https://example.test/latest.json";
    // Seeding puts "24" under update.check_hours and loading then replaces it with "6". In the
    // reverse order the seeded value could overwrite the saved one.
    seed_update_settings(app, config);
    load_stored_settings(app);
    EXPECT_EQ(app.settings_store["update.check_hours"], "6");
    EXPECT_EQ(app.settings_store["update.last_check"], "1700000000");
    EXPECT_EQ(app.settings_store["update.manifest_url"], "https://example.test/latest.json");
    // Uses count() because operator[] would create the very key that is supposed to be absent.
    EXPECT_EQ(app.settings_store.count("elsewhere"), 0u);
}

TEST_F(StoredSettings, StoredManifestUrlAppearsWithoutConfiguration) {
    {
        QSettings settings;
        settings.setValue("store/update.manifest_url", "https://stored.test/m.json");
    }
    TApp app;
    // Without a configured URL this adds nothing, so the platform key stays absent even though a
    // saved manifest URL is loaded next.
    seed_update_settings(app, DesktopAppConfig{});
    load_stored_settings(app);
    EXPECT_EQ(app.settings_store["update.manifest_url"], "https://stored.test/m.json");
    EXPECT_EQ(app.settings_store.count("update.platform_key"), 0u);
}

TEST_F(StoredSettings, NestedKeysAreNotLoaded) {
    {
        QSettings settings;
        // Loading takes the direct children of "store" and does not descend into groups, so this
        // value appears neither as "a/b" nor as "a".
        settings.setValue("store/a/b", "nested");
        settings.setValue("store/plain", "value");
    }
    TApp app;
    load_stored_settings(app);
    EXPECT_EQ(app.settings_store.count("a/b"), 0u);
    EXPECT_EQ(app.settings_store.count("a"), 0u);
    EXPECT_EQ(app.settings_store["plain"], "value");
}

class StartFailure : public ScratchSettingsTest {};

TEST_F(StartFailure, NoThemesGivesTheMessageAndExitCodeOne) {
    // The styles directory exists but holds no theme, which makes initialization fail.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("root/styles"));
    DesktopAppConfig config;
    // The names the test process already has are reused, so the configuration refers to the same
    // settings location as the fixture.
    config.organization = QCoreApplication::organizationName().toStdString();
    config.app_name = QCoreApplication::applicationName().toStdString();
    config.framework_root = scratch_path("root").toStdString();
    bool built = false;
    config.build = [&built](TApp&) { built = true; };
    // Compared as a before and after count, since widgets from elsewhere in the process may
    // already exist.
    const auto windows_before = QApplication::topLevelWidgets().size();

    ::testing::internal::CaptureStderr();
    const int code = run_desktop_on(test::qt_app(), config);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, 1);
    // Searches for the line instead of comparing the whole text, as other messages may share
    // standard error.
    EXPECT_NE(err.find("Tavrin: failed to initialize (themes/styles/theme).\n"), std::string::npos) << err;
    // The failure comes before the application's build callback, so a caller cannot count on it
    // having run.
    EXPECT_FALSE(built);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows_before);
}

}  // namespace
}  // namespace Tavrin
