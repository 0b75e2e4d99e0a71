#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Tavrin {

class TApp;

// Update-check settings as read from the application's settings store.
struct UpdateOptions {
    std::string manifest_url;  // empty: no check is possible
    std::string platform_key;  // member of the manifest's "platforms" object
    std::int32_t check_hours = 24;  // 0 or less: no periodic checks
};

// Outcome of one update check; a failure is ok == false with a message in error.
struct UpdateResult {
    bool ok = false;
    std::string error;
    bool update_available = false;
    std::string latest_version;
    std::string notes_url;
    std::string download_page;
    std::string download_url;
};

using UpdateCallback = std::function<void(const UpdateResult&)>;

UpdateOptions update_options(const TApp& app);

// Fetches the manifest through TApp::http. The callback (may be empty) runs exactly
// once: at once when the check cannot start, else when the HTTP completion runs.
void check_for_updates(TApp& app, const UpdateOptions& options, UpdateCallback callback);

// Fills latest_version, notes_url, download_page and download_url; on failure returns
// false with the reason in result.error. Never throws on bad input.
bool parse_update_manifest(const std::string& text, const std::string& platform_key, UpdateResult& result);

// -1, 0 or 1 as version a orders before, equal to or after version b.
int compare_versions(const std::string& a, const std::string& b);

}  // namespace Tavrin
