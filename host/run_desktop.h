#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QApplication;
class QImage;
class QObject;
class QString;
class QThread;
class QWidget;

namespace Tavrin {

class TApp;

// What an entry point hands to run_desktop; run_desktop works on its own copy.
struct DesktopAppConfig {
    std::string organization = "mirdalsoftware";
    std::string app_name = "Tavrin";
    std::string window_title = "Tavrin";
    std::string icon;  // icon asset name, or a file name ending in ".png"
    std::string desktop_file_name;
    std::string version;  // empty: a development build
    std::string update_manifest_url;  // empty: no update checks
    std::string update_platform_key;  // empty: "linux-x86_64"
    std::int32_t update_check_hours = 24;
    std::string default_theme = "Dark (vevarurizivurizov)";
    std::string framework_root;  // holds /themes, /styles and /icons
    std::vector<std::string> style_dirs;
    std::vector<std::string> icon_dirs;  // searched before the framework's icons
    std::vector<std::string> media_dirs;
    std::function<void(TApp&)> build;  // the application's own wiring; empty: none
};

// Sets up the toolkit, the model and the main window and runs the event loop.
// Returns the loop's exit code, or 1 when the model cannot be initialised.
int run_desktop(int& argc, char** argv, const DesktopAppConfig& config);

// The steps of run_desktop, usable one by one by tests and other hosts.

// Everything after the application object exists; everything it creates is
// destroyed before it returns, the application object is left alone.
int run_desktop_on(QApplication& application, const DesktopAppConfig& config);

// Switches to the asset layout installed next to the executable when there is one.
void use_installed_layout(DesktopAppConfig& config, const std::string& executable_dir);

// "TAVRIN_THEME", else the saved "themes/active_theme", else the configured default.
std::string start_theme_id(const DesktopAppConfig& config);

// The update checker's settings, in memory only and only with a manifest URL.
void seed_update_settings(TApp& app, const DesktopAppConfig& config);

// Copies the saved group "store" into the model's settings store.
void load_stored_settings(TApp& app);

// Open URL, clipboard, save file, timer and post. Timers and queued calls die
// with `context` (none: the application object).
void install_host_services(TApp& app, QObject* context = nullptr);
void install_store_handler(TApp& app);
void install_theme_changed_handler(TApp& app);

// Window icon from an icon asset or a ".png" file of the icon directories.
void set_window_icon(const std::string& icon);

// Size and minimum size from "TAVRIN_WIDTH" and "TAVRIN_HEIGHT", no side above
// what the window system takes (limits::window_side), which is also the maximum size.
void apply_window_size(QWidget& window);

// Loads the fonts' shared data on a thread of its own while the caller goes on; the
// application object must exist and outlive it. Ends with the object, the thread
// having finished.
class FontWarmup {
public:
    FontWarmup();
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

private:
    QThread* thread_;
};

// Runs `action` once, right after `window` has painted its first frame; never if the
// window goes first.
void after_first_frame(QWidget* window, std::function<void()> action);

// Brings the media back end up on a short-lived thread; it deletes itself when done.
QThread* start_media_warmup();

// The image in a translucent, exposed window's backing store, once what is still due
// is painted: the same pixels a grab would paint anew. Null when the store is not a
// raster image of the whole window in the format a grab gives. Valid until the
// window paints again; holding a copy of it would make the next paint copy the store.
const QImage* painted_frame(QWidget& window);

// The window's picture: a copy of its painted frame when there is one, else a grab.
QImage window_shot(QWidget& window);

// Writes the window's picture to `path` (its format from the name); false if that fails.
bool save_window_shot(QWidget& window, const QString& path);

// Screenshots and scripted input from "TAVRIN_SHOT", "TAVRIN_SHOT2", "TAVRIN_CLICK"
// and their delays, then quits the application.
void arm_screenshot_automation(QWidget* root);

}  // namespace Tavrin
