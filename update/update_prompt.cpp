/*
 * Connects the update check to the dialog and the version section of the settings menu. Wiring
 * sets the version text, hides the dialog and, if a manifest address is configured, creates one
 * shared prompt that the click handlers and timers keep alive. Manual and automatic checks take
 * the same path through run_check and handle_result, which decides whether the dialog opens with
 * an offer, shows a message or stays closed. The buttons act on the last stored result at the
 * moment they are clicked.
 */
#include "update/update_prompt.h"

#include "model/tapp.h"
#include "update/tupdate.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Tavrin {

namespace {

constexpr std::int32_t first_check_delay_ms = 3000;
// This limit also keeps the period within 32 bits: 168 * 3600000 = 604800000 ms, below 2147483647.
constexpr std::int32_t max_check_hours = 168;  // a week
// Being 64-bit, it makes the multiplication in check_period_ms run in 64 bits.
constexpr std::int64_t ms_per_hour = 3600000;

const char* const skip_key = "update.skip_version";

// Layer paths of the update dialog and of the settings menu's version section.
struct PromptPaths {
    // Must stay the first member. Members are initialised in the order of declaration, and the
    // paths after it are built from its value.
    std::string dialog;
    std::string status;
    std::string download;
    std::string notes;
    std::string skip;
    std::string later;
    std::string exit;
    std::string current_version;
    std::string check;

    PromptPaths(const std::string& app_layer, const std::string& window_layer)
        : dialog(app_layer + "/Update Dialog"),
          status(dialog + "/Body/Status"),
          download(dialog + "/Body/Actions/Download Button"),
          notes(dialog + "/Body/Actions/Notes Button"),
          skip(dialog + "/Body/Actions/Skip Button"),
          later(dialog + "/Body/Actions/Later Button"),
          exit(dialog + "/Titlebar/Exit Button")
    {
        const std::string section = app_layer + "/" + window_layer + "/Settings Menu/App Settings/Version Section";
        current_version = section + "/Current Version";
        check = section + "/Actions/Check Updates Button";
    }
};

// A manual check reports every outcome; an automatic one speaks only when it has an offer.
enum class CheckKind { Manual, Automatic };

// State shared by every handler of one prompt. It refers to the TApp without
// owning it: the TApp owns the handlers that own this.
class UpdatePrompt : public std::enable_shared_from_this<UpdatePrompt> {
public:
    UpdatePrompt(TApp& app, PromptPaths paths, UpdateOptions options)
        : app_(app), paths_(std::move(paths)), options_(std::move(options))
    {
    }

    void install_click_handlers();
    void run_check(CheckKind kind);

private:
    void handle_result(CheckKind kind, const UpdateResult& result);
    void offer_update();
    void show_message(const std::string& message);
    void set_shown(const std::string& path, bool shown);
    void open_dialog() { set_shown(paths_.dialog, true); }
    void close_dialog() { set_shown(paths_.dialog, false); }
    void open_url(const std::string& url);
    void skip_latest();

    TApp& app_;
    const PromptPaths paths_;
    // A snapshot taken when wiring, so later changes to these settings do not affect a running
    // prompt.
    const UpdateOptions options_;
    // Replaced by each finished check, including failed and quiet ones.
    UpdateResult last_;
};

void UpdatePrompt::set_shown(const std::string& path, bool shown)
{
    if (shown)
        app_.hidden_paths.erase(path);
    else
        app_.hidden_paths.insert(path);
}

void UpdatePrompt::open_url(const std::string& url)
{
    if (app_.open_url_handler)
        app_.open_url_handler(url);
}

void UpdatePrompt::skip_latest()
{
    // A copy, so a store handler that leads to another result cannot change the string it was
    // given.
    const std::string latest = last_.latest_version;
    // With no version in the last result the setting is removed, and the store handler receives an
    // empty string.
    if (latest.empty())
        app_.settings_store.erase(skip_key);
    else
        app_.settings_store[skip_key] = latest;
    if (app_.store_handler)
        app_.store_handler(skip_key, latest);
}

void UpdatePrompt::install_click_handlers()
{
    // Each handler holds a share of the prompt. shared_from_this needs an existing shared_ptr, so
    // this cannot be done in the constructor.
    auto self = shared_from_this();
    app_.click_handlers[paths_.exit] = [self] { self->close_dialog(); };
    app_.click_handlers[paths_.later] = [self] { self->close_dialog(); };
    app_.click_handlers[paths_.download] = [self] {
        // A copy: the handler may start work that replaces the last result.
        self->open_url(std::string(self->last_.download_url));
        self->close_dialog();
    };
    app_.click_handlers[paths_.notes] = [self] { self->open_url(std::string(self->last_.notes_url)); };
    app_.click_handlers[paths_.skip] = [self] {
        self->skip_latest();
        self->close_dialog();
    };
    app_.click_handlers[paths_.check] = [self] { self->run_check(CheckKind::Manual); };
}

void UpdatePrompt::run_check(CheckKind kind)
{
    // Must come before the check starts. A check that fails at once calls handle_result before
    // check_for_updates returns, and the progress text would then overwrite its outcome.
    if (kind == CheckKind::Manual)
        show_message("Checking for updates...");
    // Keeps the prompt alive until the reply arrives.
    auto self = shared_from_this();
    check_for_updates(app_, options_,
                      [self, kind](const UpdateResult& result) { self->handle_result(kind, result); });
}

void UpdatePrompt::handle_result(CheckKind kind, const UpdateResult& result)
{
    // Stored first because offer_update reads last_ and not the parameter.
    last_ = result;
    const bool manual = kind == CheckKind::Manual;
    if (result.ok && result.update_available) {
        // Skipping silences automatic checks for exactly that version.
        if (manual || app_.env(skip_key) != result.latest_version)
            offer_update();
        return;
    }
    if (!manual)
        return;
    if (result.ok)
        show_message("You're up to date (" + app_.app_version + ").");
    else
        show_message("Could not check for updates: " + result.error);
}

void UpdatePrompt::offer_update()
{
    app_.text_overrides[paths_.status] =
        "Version " + last_.latest_version + " is available. You have " + app_.app_version + ".";
    // Set in both directions, since an earlier message may have hidden these buttons and an
    // earlier offer may have shown them.
    set_shown(paths_.download, !last_.download_url.empty());
    set_shown(paths_.notes, !last_.notes_url.empty());
    set_shown(paths_.skip, true);
    app_.text_overrides[paths_.later] = "Later";
    open_dialog();
}

void UpdatePrompt::show_message(const std::string& message)
{
    app_.text_overrides[paths_.status] = message;
    set_shown(paths_.download, false);
    set_shown(paths_.notes, false);
    set_shown(paths_.skip, false);
    // There is nothing to postpone in this state, so the button that reads "Later" in an offer
    // only closes.
    app_.text_overrides[paths_.later] = "Close";
    open_dialog();
}

std::int32_t check_period_ms(std::int32_t hours)
{
    // For example, 500 hours become 168 and then 604800000 ms. The caller passes positive hours
    // only.
    return static_cast<std::int32_t>(std::min(hours, max_check_hours) * ms_per_hour);
}

// Arms the next periodic check. The action holds itself only weakly; the
// pending timer's closure holds it strongly, so the chain lives exactly as
// long as a check is scheduled and leaves nothing behind at exit.
void start_periodic_checks(TApp& app, const std::shared_ptr<UpdatePrompt>& prompt, std::int32_t period_ms)
{
    // Created empty first, so that the closure assigned below can hold a weak pointer to its own
    // storage.
    auto rearm = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = rearm;
    *rearm = [&app, prompt, period_ms, weak] {
        // Tested at each arming, so removing the slot ends the chain at the next round.
        if (!app.timer_handler)
            return;
        // lock() runs while arming, when either this function or the timer that just fired still
        // owns the action. The new timer thus gets its own strong hold before the old one goes
        // away.
        app.timer_handler(period_ms, [prompt, action = weak.lock()] {
            prompt->run_check(CheckKind::Automatic);
            if (action)
                (*action)();
        });
    };
    (*rearm)();
}

}  // namespace

void wire_update_prompt(TApp& app, const std::string& app_layer, const std::string& window_layer)
{
    PromptPaths paths(app_layer, window_layer);
    // Set before the manifest test below, so the version shows even when update checks are not
    // configured.
    app.text_overrides[paths.current_version] =
        app.app_version.empty() ? std::string("Development Build") : "Version " + app.app_version;
    app.hidden_paths.insert(paths.dialog);

    UpdateOptions options = update_options(app);
    // Without an address there are no handlers and no timers, and the check button is hidden as
    // well.
    if (options.manifest_url.empty()) {
        app.hidden_paths.insert(paths.check);
        return;
    }

    // Read before options is moved into the prompt on the next line.
    const std::int32_t check_hours = options.check_hours;
    auto prompt = std::make_shared<UpdatePrompt>(app, std::move(paths), std::move(options));
    prompt->install_click_handlers();

    // Runs once; repeated checks come from the periodic chain alone.
    if (app.timer_handler)
        app.timer_handler(first_check_delay_ms, [prompt] { prompt->run_check(CheckKind::Automatic); });

    // Zero or less leaves out just the periodic checks; the first check and the button still work.
    if (check_hours > 0)
        start_periodic_checks(app, prompt, check_period_ms(check_hours));
}

}  // namespace Tavrin
