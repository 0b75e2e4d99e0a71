/*
 * Checks compare_versions with a table of pairs and with a chain of versions in rising order. The
 * table test also runs each pair reversed and each left side against itself, so a pair needs just
 * one row. The chain test compares every entry with every other, which catches an order that holds
 * between neighbours but not across a distance.
 */
#include "update/tupdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tavrin::compare_versions;

namespace {

struct VersionCase {
    // The expected value is for a against b; the reversed comparison must give its negative.
    std::string a;
    std::string b;
    int expected;
};

// Forty digits exceed a 64-bit integer, so these rows pass only if digits are compared without
// conversion.
const std::string forty_nines(40, '9');

const std::vector<VersionCase> version_cases = {
    // cores
    {"1.0.0", "1.0.0", 0},
    {"1.2", "1.2.0", 0},
    {"1.10", "1.9", 1},
    {"01", "1", 0},
    {"1.x", "1.0", 0},
    {"1.", "1", 0},
    {"1..2", "1.0.2", 0},
    {"", "0", 0},
    {"", "0.0.1", -1},
    {"2.0.1", "2.0.0.9", 1},
    {"1e3", "0", 0},
    {" 1", "0", 0},
    {"1.2.3-beta", "1.2.4-alpha", -1},
    // prefix and build metadata
    {"v2.0", "2.0.0", 0},
    {"V1.2", "1.2.0", 0},
    {"vv2", "0", 0},
    {"1.0.0+build.5", "1.0.0", 0},
    {"1.0.0+build-1", "1.0.0", 0},
    {"1.0.0-rc+5", "1.0.0-rc", 0},
    {"+1", "0", 0},
    // releases and pre-releases
    {"1.2.0-rc.1", "1.2.0", -1},
    {"1.0.0-", "1.0.0", 0},
    {"1.0.0-", "1.0.0-alpha", 1},
    {"-1", "0", -1},
    {"1.0.0-rc-1", "1.0.0-rc", 1},
    {"1.0.0-1", "1.0.0-a", -1},
    {"1.0.0-01", "1.0.0-1", 0},
    {"1.0.0-alpha.", "1.0.0-alpha", 1},
    {"1.0.0-.", "1.0.0-a", -1},
    {"1.0.0-.1", "1.0.0-1.1", 1},
    {"1.0.0-a.b", "1.0.0-a.b", 0},
    {"1.0.0-Z", "1.0.0-a", -1},
    {"1.0-\xc3\xa9", "1.0-z", 1},
    // parts beyond any integer type
    {"1.1" + std::string(40, '0'), "1." + forty_nines, 1},
    {"1." + std::string(39, '0') + "7", "1.7", 0},
    {"18446744073709551616", "18446744073709551615", 1},
    {"1." + forty_nines + "8", "1." + forty_nines + "9", -1},
    {"1.0-" + forty_nines, "1.0-" + forty_nines + "0", -1},
    {"1.0-" + std::string(30, '0') + "12", "1.0-12", 0},
};

// Each neighbour pair of this chain is strictly ordered.
const std::vector<std::string> precedence_chain = {
    "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
    "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
};

}  // namespace

TEST(VersionOrder, TableWithAntisymmetry)
{
    for (const VersionCase& c : version_cases) {
        SCOPED_TRACE("a=\"" + c.a + "\" b=\"" + c.b + "\"");
        EXPECT_EQ(compare_versions(c.a, c.b), c.expected);
        EXPECT_EQ(compare_versions(c.b, c.a), -c.expected);
        EXPECT_EQ(compare_versions(c.a, c.a), 0);
    }
}

TEST(VersionOrder, PrecedenceChainIsTotal)
{
    for (std::size_t i = 0; i < precedence_chain.size(); ++i) {
        for (std::size_t j = 0; j < precedence_chain.size(); ++j) {
            SCOPED_TRACE(precedence_chain[i] + " vs " + precedence_chain[j]);
            // The position in the chain is the expected order, so a new entry must be inserted at
            // its proper place.
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(compare_versions(precedence_chain[i], precedence_chain[j]), expected);
        }
    }
}
