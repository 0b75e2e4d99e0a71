/*
 * Checks how update_options turns the text entries of the app's settings store into typed options.
 * Absent entries give empty strings for the address and platform key, and 24 for the hours.
 */
#include "update/tupdate.h"

#include "model/tapp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Tavrin::TApp;
using Tavrin::update_options;

namespace {

struct HoursCase {
    std::optional<std::string> stored;  // nullopt: key missing
    std::int32_t expected;
};

// The default of 24 applies only to a missing or empty entry; text without a leading number gives
// 0. Reading is decimal and stops at the first unfit character, so "1.5" gives 1 and "0x10" gives
// 0. Values beyond 32 bits stop at the nearest limit.
const std::vector<HoursCase> hours_cases = {
    {std::nullopt, 24},
    {"", 24},
    {"12", 12},
    {"12h", 12},
    {"abc", 0},
    {"0", 0},
    {"-3", -3},
    {" \t+7", 7},
    {"1.5", 1},
    {"0x10", 0},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MAX},
    {"99999999999999999999999", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"-2147483649", INT32_MIN},
    {"-99999999999999999999999", INT32_MIN},
};

}  // namespace

TEST(UpdateOptions, CheckHoursReadLikeStrtolAndSaturated)
{
    for (const HoursCase& c : hours_cases) {
        // The quotes tell an empty entry from a missing one in failure output.
        SCOPED_TRACE(c.stored ? "\"" + *c.stored + "\"" : std::string("missing"));
        TApp app;
        if (c.stored)
            app.settings_store["update.check_hours"] = *c.stored;
        EXPECT_EQ(update_options(app).check_hours, c.expected);
    }
}

TEST(UpdateOptions, ReadsUrlAndPlatformKey)
{
    TApp app;
    EXPECT_EQ(update_options(app).manifest_url, "");
    EXPECT_EQ(update_options(app).platform_key, "");

    app.settings_store["update.manifest_url"] = "https://example.org/m.json";
    app.settings_store["update.platform_key"] = "linux-x86_64";
    const Tavrin::UpdateOptions options = update_options(app);
    EXPECT_EQ(options.manifest_url, "https://example.org/m.json");
    EXPECT_EQ(options.platform_key, "linux-x86_64");
    EXPECT_EQ(options.check_hours, 24);
}
