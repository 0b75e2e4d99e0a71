/*
 * Finds out whether a newer version is available by fetching a JSON manifest and comparing its
 * version with the running one. check_for_updates starts the request; its completion records the
 * time, has the response parsed and compared, and hands one UpdateResult to the callback. Failures
 * travel as a message in that result, not as exceptions. The version comparison works on views
 * into the caller's strings and keeps numbers as digit text, so their length has no limit.
 */
#include "update/tupdate.h"

#include "model/tapp.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace Tavrin {

namespace {

using nlohmann::json;

// ---- settings -------------------------------------------------------------

// strtol gives a long; a plain narrowing would wrap 2147483648 into a negative
// interval, so out-of-range values stick to the nearest 32-bit bound instead.
std::int32_t read_check_hours(const std::string& text)
{
    // An empty setting means 24 hours, while text such as "abc" gives 0 from strtol, which turns
    // periodic checks off.
    if (text.empty())
        return 24;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long has 32 bits neither bound can be exceeded, and strtol has already limited the
    // value itself.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// ---- manifest -------------------------------------------------------------

const char* const not_an_object = "manifest is not a JSON object";

// Returns false so that a parser step can set the message and leave in one statement.
bool fail(UpdateResult& result, std::string message)
{
    result.error = std::move(message);
    return false;
}

// The pointer refers into the given object and is valid only as long as that object lives.
const json* find_member(const json& object, const std::string& key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Members of the wrong type count as missing.
std::string string_member(const json& object, const std::string& key)
{
    const json* value = find_member(object, key);
    if (value == nullptr || !value->is_string())
        return {};
    return value->get_ref<const std::string&>();
}

const json* object_member(const json& object, const std::string& key)
{
    const json* value = find_member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// The platform's "url" even when empty; null when the manifest has none of the right shape.
const std::string* platform_url(const json& manifest, const std::string& platform_key)
{
    // Each level is checked for its type, so a manifest with, say, a list under "platforms" counts
    // as having no platform address.
    const json* platforms = object_member(manifest, "platforms");
    if (platforms == nullptr)
        return nullptr;
    const json* platform = object_member(*platforms, platform_key);
    if (platform == nullptr)
        return nullptr;
    const json* url = find_member(*platform, "url");
    if (url == nullptr || !url->is_string())
        return nullptr;
    return &url->get_ref<const std::string&>();
}

// ---- version order --------------------------------------------------------

struct SplitVersion {
    // Both views point into the text that was split, so that string must outlive them.
    std::string_view core;
    std::string_view pre_release;
};

// string_view::compare promises only the sign of its result. Reducing it to -1, 0 or 1 matters
// because evaluate_response tests for exactly 1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

SplitVersion split_version(std::string_view text)
{
    // Drops one letter at most: "v2.0" becomes "2.0", but "vv2" keeps a "v" and its core counts as
    // 0.
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V'))
        text.remove_prefix(1);
    // Build metadata goes before the dash is looked for; otherwise "1.0.0+build-1" would seem to
    // have the pre-release "1".
    text = text.substr(0, text.find('+'));
    // The first dash splits, so "1.0.0-rc-1" gives the core "1.0.0" and the pre-release "rc-1".
    const auto dash = text.find('-');
    if (dash == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, dash), text.substr(dash + 1)};
}

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2", and an empty text
// becomes one empty part.
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

bool is_numeric(std::string_view part)
{
    // An empty part is not a number, so in a pre-release it is ordered as text, after numeric
    // identifiers.
    if (part.empty())
        return false;
    for (const char c : part) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string_view strip_leading_zeros(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    // All zeros become an empty view, which makes "0", "000" and a missing part equal.
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// Digit strings of any length, compared by value without converting them:
// a longer significant part is larger, equal lengths compare digit by digit.
int compare_magnitudes(std::string_view a, std::string_view b)
{
    // Zeros must go first because length decides next: "10" beats "9" with two digits against one,
    // and "007" equals "7".
    a = strip_leading_zeros(a);
    b = strip_leading_zeros(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// A core part that is not a plain digit string counts as 0.
std::string_view core_value(const std::vector<std::string_view>& parts, std::size_t index)
{
    // Parts past the end count as 0 too, which makes "1.2" equal to "1.2.0".
    if (index >= parts.size() || !is_numeric(parts[index]))
        return {};
    return parts[index];
}

int compare_cores(std::string_view a, std::string_view b)
{
    const auto a_parts = split_dots(a);
    const auto b_parts = split_dots(b);
    const std::size_t count = std::max(a_parts.size(), b_parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (const int order = compare_magnitudes(core_value(a_parts, i), core_value(b_parts, i)))
            return order;
    }
    return 0;
}

int compare_identifiers(std::string_view a, std::string_view b)
{
    const bool a_numeric = is_numeric(a);
    const bool b_numeric = is_numeric(b);
    if (a_numeric && b_numeric)
        return compare_magnitudes(a, b);
    // A numeric identifier comes before a textual one, so "1.0.0-1" is below "1.0.0-a".
    if (a_numeric != b_numeric)
        return a_numeric ? -1 : 1;
    // char_traits<char> compares as unsigned char, as bytes must.
    return sign(a.compare(b));
}

int compare_pre_releases(std::string_view a, std::string_view b)
{
    const auto a_parts = split_dots(a);
    const auto b_parts = split_dots(b);
    // Unlike the cores, only shared positions are compared. If those are equal, the longer list is
    // higher: "alpha" is below "alpha.1".
    const std::size_t count = std::min(a_parts.size(), b_parts.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (const int order = compare_identifiers(a_parts[i], b_parts[i]))
            return order;
    }
    if (a_parts.size() == b_parts.size())
        return 0;
    return a_parts.size() < b_parts.size() ? -1 : 1;
}

// ---- the check ------------------------------------------------------------

void finish(const UpdateCallback& callback, const UpdateResult& result)
{
    // Calling an empty std::function would throw, and callers may pass one.
    if (callback)
        callback(result);
}

UpdateResult failed(std::string message)
{
    UpdateResult result;
    result.error = std::move(message);
    return result;
}

void record_check_time(TApp& app)
{
    // Stored as whole seconds since the system clock's epoch, in decimal.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string key = "update.last_check";
    const std::string value = std::to_string(now.time_since_epoch().count());
    app.settings_store[key] = value;
    if (app.store_handler)
        app.store_handler(key, value);
}

UpdateResult evaluate_response(const TApp& app, const HttpResponse& response, const std::string& platform_key)
{
    // Status 0 means there was no HTTP response, so the transport's own error text is used when it
    // has one.
    if (response.status == 0)
        return failed(response.error.empty() ? "network failure" : response.error);
    if (response.status != 200)
        return failed("manifest fetch returned HTTP " + std::to_string(response.status));
    UpdateResult result;
    // The parser has already put its message in result, and ok is still false.
    if (!parse_update_manifest(response.body, platform_key, result))
        return result;
    result.ok = true;
    // An equal or older version is a successful check without an update.
    result.update_available = compare_versions(result.latest_version, app.app_version) == 1;
    return result;
}

}  // namespace

UpdateOptions update_options(const TApp& app)
{
    UpdateOptions options;
    options.manifest_url = app.env("update.manifest_url");
    options.platform_key = app.env("update.platform_key");
    // Only the 32-bit range is enforced here; the prompt applies its own limit of 168 hours.
    options.check_hours = read_check_hours(app.env("update.check_hours"));
    return options;
}

void check_for_updates(TApp& app, const UpdateOptions& options, UpdateCallback callback)
{
    // These early failures send nothing and so leave "update.last_check" unchanged.
    if (options.manifest_url.empty())
        return finish(callback, failed("no update manifest url configured"));
    if (app.app_version.empty())
        return finish(callback, failed("no app version set"));

    HttpRequest request;
    request.method = "GET";
    request.url = options.manifest_url;
    // The platform key is copied because options may be gone when the reply arrives. The app is
    // held by reference and must outlive the request.
    app.http(request, [&app, platform_key = options.platform_key, callback = std::move(callback)](const HttpResponse& response) {
        // Every completed request counts as a check, failed ones included.
        record_check_time(app);
        finish(callback, evaluate_response(app, response, platform_key));
    });
}

bool parse_update_manifest(const std::string& text, const std::string& platform_key, UpdateResult& result)
{
    // No JSON text holds a raw NUL byte, but the parser takes one for the end of
    // input and would accept whatever follows it.
    if (text.find('\0') != std::string::npos)
        return fail(result, not_an_object);
    // With exceptions off, malformed text yields a discarded value. That is not an object either,
    // so both cases end in the same message.
    const json manifest = json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
    if (!manifest.is_object())
        return fail(result, not_an_object);

    result.latest_version = string_member(manifest, "version");
    if (result.latest_version.empty())
        return fail(result, "manifest has no \"version\"");

    result.notes_url = string_member(manifest, "notes_url");
    result.download_page = string_member(manifest, "download_page");
    // The page is the default and a platform "url" replaces it, even an empty one; only a missing
    // or mistyped "url" keeps the page.
    result.download_url = result.download_page;
    if (const std::string* url = platform_url(manifest, platform_key))
        result.download_url = *url;
    return true;
}

int compare_versions(const std::string& a, const std::string& b)
{
    const SplitVersion va = split_version(a);
    const SplitVersion vb = split_version(b);
    if (const int order = compare_cores(va.core, vb.core))
        return order;
    // An empty pre-release ("1.0-") is the same as none; a release follows its pre-releases.
    const bool a_pre = !va.pre_release.empty();
    const bool b_pre = !vb.pre_release.empty();
    // At most one side has a pre-release here: "1.0.0" against "1.0.0-rc" gives 1, and two plain
    // releases give 0.
    if (!a_pre || !b_pre)
        return a_pre == b_pre ? 0 : (a_pre ? -1 : 1);
    return compare_pre_releases(va.pre_release, vb.pre_release);
}

}  // namespace Tavrin
