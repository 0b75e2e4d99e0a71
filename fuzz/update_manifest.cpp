// Manifest parsing and version ordering on arbitrary bytes: no exception, no crash,
// and an ordering that is antisymmetric and reflexive.
#include "update/tupdate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void check_manifest(const std::string& text, const std::string& platform_key)
{
    Tavrin::UpdateResult result;
    if (Tavrin::parse_update_manifest(text, platform_key, result)) {
        require(result.error.empty());
        require(!result.latest_version.empty());
    } else {
        require(result.error == "manifest is not a JSON object" || result.error == "manifest has no \"version\"");
    }
    require(!result.ok && !result.update_available);
}

void check_order(const std::string& a, const std::string& b)
{
    const int ab = Tavrin::compare_versions(a, b);
    const int ba = Tavrin::compare_versions(b, a);
    require(ab >= -1 && ab <= 1);
    require(ab == -ba);
    require(Tavrin::compare_versions(a, a) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_manifest(text, "linux");

    // Two versions: split at the first newline, else in the middle.
    const std::size_t newline = text.find('\n');
    const std::size_t cut = newline == std::string::npos ? size / 2 : newline;
    const std::string a = text.substr(0, cut);
    const std::string b = text.substr(newline == std::string::npos ? cut : cut + 1);
    check_order(a, b);
    check_manifest(text, a);
    return 0;
}
