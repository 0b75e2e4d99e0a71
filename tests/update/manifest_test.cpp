/*
 * Checks how manifest text is turned into the fields of an UpdateResult, without any request or
 * version comparison. Each table row passes a body and a platform key to parse_update_manifest and
 * compares the return value, the error and the four text fields. There are two kinds of failure:
 * text that isn't strictly one JSON object, and an object without a usable version. A last test
 * feeds in extreme nesting, both as the whole text and inside a member that isn't used.
 */
#include "update/tupdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tavrin::parse_update_manifest;
using Tavrin::UpdateResult;

namespace {

const std::string not_object = "manifest is not a JSON object";
const std::string no_version = "manifest has no \"version\"";

// The body and the platform key are the input; everything from parsed on is expected output.
// Failing rows expect all four text fields to be empty, so a rejected manifest leaves no partial
// data, even when it has a download page.
struct ManifestCase {
    std::string name;
    std::string body;
    std::string platform_key;
    bool parsed;
    std::string error;
    std::string latest_version;
    std::string notes_url;
    std::string download_page;
    std::string download_url;
};

// Only a non-empty string counts as a version. Other members of the wrong type are treated as
// absent, and a platform without a string url gets the download page. An empty url string is still
// a url, so it gives "" and not "P". The rows with a NUL pass an explicit length, since a string
// built from a plain literal would end before it: the object takes 15 characters and the NUL is
// the 16th. The number 1e999 spoils the whole text although nothing reads that member.
const std::vector<ManifestCase> manifest_cases = {
    {"full", R"({"version":"1.2.3","notes_url":"N","download_page":"P","platforms":{"linux":{"url":"U"}}})",
     "linux", true, "", "1.2.3", "N", "P", "U"},
    {"other platform", R"({"version":"1.2.3","download_page":"P","platforms":{"linux":{"url":"U"}}})",
     "windows", true, "", "1.2.3", "", "P", "P"},
    {"platform key is case sensitive", R"({"version":"1","download_page":"P","platforms":{"linux":{"url":"U"}}})",
     "Linux", true, "", "1", "", "P", "P"},
    {"empty platform key", R"({"version":"1","download_page":"P","platforms":{"":{"url":"E"}}})",
     "", true, "", "1", "", "P", "E"},
    {"platform without url", R"({"version":"1","download_page":"P","platforms":{"linux":{}}})",
     "linux", true, "", "1", "", "P", "P"},
    {"platform url not a string", R"({"version":"1","download_page":"P","platforms":{"linux":{"url":7}}})",
     "linux", true, "", "1", "", "P", "P"},
    {"platform not an object", R"({"version":"1","download_page":"P","platforms":{"linux":"U"}})",
     "linux", true, "", "1", "", "P", "P"},
    {"platforms an array", R"({"version":"1","download_page":"P","platforms":[{"url":"U"}]})",
     "linux", true, "", "1", "", "P", "P"},
    {"empty platform url is still the url", R"({"version":"1","download_page":"P","platforms":{"linux":{"url":""}}})",
     "linux", true, "", "1", "", "P", ""},
    {"no download page, no url", R"({"version":"1","platforms":{"linux":{}}})",
     "linux", true, "", "1", "", "", ""},
    {"wrong types count as missing", R"({"version":"1","notes_url":3,"download_page":["P"]})",
     "linux", true, "", "1", "", "", ""},
    {"other members ignored, blanks around", " \n{\"x\":[1,2],\"version\":\"1.\\u0030\"}\t\n",
     "linux", true, "", "1.0", "", "", ""},
    {"version a number", R"({"version":2})", "linux", false, no_version, "", "", "", ""},
    {"version empty", R"({"version":"","download_page":"P"})", "linux", false, no_version, "", "", "", ""},
    {"version null", R"({"version":null})", "linux", false, no_version, "", "", "", ""},
    {"version an object", R"({"version":{"v":"1"}})", "linux", false, no_version, "", "", "", ""},
    {"no version", R"({"notes_url":"N"})", "linux", false, no_version, "", "", "", ""},
    {"empty object", "{}", "linux", false, no_version, "", "", "", ""},
    {"empty text", "", "linux", false, not_object, "", "", "", ""},
    {"array", R"([{"version":"1"}])", "linux", false, not_object, "", "", "", ""},
    {"string", R"("1.0")", "linux", false, not_object, "", "", "", ""},
    {"number", "2", "linux", false, not_object, "", "", "", ""},
    {"null", "null", "linux", false, not_object, "", "", "", ""},
    {"line comment", "{\"version\":\"1\"} // latest", "linux", false, not_object, "", "", "", ""},
    {"block comment", R"({/* c */"version":"1"})", "linux", false, not_object, "", "", "", ""},
    {"trailing comma", R"({"version":"1",})", "linux", false, not_object, "", "", "", ""},
    {"trailing junk", R"({"version":"1"} x)", "linux", false, not_object, "", "", "", ""},
    {"two objects", R"({"version":"1"}{"version":"2"})", "linux", false, not_object, "", "", "", ""},
    {"truncated", R"({"version":"1")", "linux", false, not_object, "", "", "", ""},
    {"single quotes", R"({'version':'1'})", "linux", false, not_object, "", "", "", ""},
    {"invalid utf-8", "{\"version\":\"1\xff\"}", "linux", false, not_object, "", "", "", ""},
    {"nul after object", std::string("{\"version\":\"1\"}\0", 16), "linux", false, not_object, "", "", "", ""},
    {"nul then junk", std::string("{\"version\":\"1\"}\0junk", 20), "linux", false, not_object, "", "", "", ""},
    {"number overflow", R"({"version":"1","n":1e999})", "linux", false, not_object, "", "", "", ""},
};

}  // namespace

TEST(UpdateManifest, Table)
{
    for (const ManifestCase& c : manifest_cases) {
        SCOPED_TRACE(c.name);
        // A new result for each row keeps fields of an earlier row from hiding a missing
        // assignment.
        UpdateResult result;
        EXPECT_EQ(parse_update_manifest(c.body, c.platform_key, result), c.parsed);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.latest_version, c.latest_version);
        EXPECT_EQ(result.notes_url, c.notes_url);
        EXPECT_EQ(result.download_page, c.download_page);
        EXPECT_EQ(result.download_url, c.download_url);
        // Both flags stay false even after a successful parse. Reading the manifest doesn't decide
        // them, so a caller can't take the parsed result for that of a finished check.
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.update_available);
    }
}

TEST(UpdateManifest, DeepNestingIsRejectedWithoutCrash)
{
    // At 100000 levels, a parser or destructor that calls itself once per level could exhaust the
    // stack. This text is balanced, and it is refused for being an array.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    UpdateResult result;
    EXPECT_FALSE(parse_update_manifest(deep, "linux", result));
    EXPECT_EQ(result.error, not_object);

    // Here the same nesting sits in an unused member of an object, and the manifest is accepted:
    // depth by itself is no reason to refuse it.
    const std::string deep_member = "{\"version\":\"1\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    UpdateResult nested;
    EXPECT_TRUE(parse_update_manifest(deep_member, "linux", nested));
    EXPECT_EQ(nested.latest_version, "1");
}
