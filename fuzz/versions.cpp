// Version order on three fuzzed version texts (one per line): compare_versions must be a
// total order on them: reflexive, antisymmetric and transitive, with equal versions
// ordering alike against any third.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "update/tupdate.h"

namespace {

using fuzz::require;

int order(const std::string& a, const std::string& b)
{
    const int result = Tavrin::compare_versions(a, b);
    require(result >= -1 && result <= 1);
    return result;
}

void check_triple(const std::string& x, const std::string& y, const std::string& z)
{
    const int xy = order(x, y), yz = order(y, z), xz = order(x, z);
    if (xy <= 0 && yz <= 0)
        require(xz <= 0);
    if (xy < 0 && yz <= 0)
        require(xz < 0);
    if (xy == 0)
        require(xz == yz);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto pieces = fuzz::split_input(text, "\n", 3);
    std::array<std::string, 3> v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i < pieces.size() ? std::string(pieces[i]) : std::string();
    for (const std::string& a : v) {
        require(order(a, a) == 0);
        for (const std::string& b : v)
            require(order(a, b) == -order(b, a));
    }
    constexpr int permutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& p : permutations)
        check_triple(v[p[0]], v[p[1]], v[p[2]]);
    // A leading "v" and build metadata never change the order.
    require(order("v" + v[0], v[0]) == 0 || (!v[0].empty() && (v[0][0] == 'v' || v[0][0] == 'V')));
    if (v[0].find('+') == std::string::npos)
        require(order(v[0] + "+build." + v[1], v[0]) == 0);
    return 0;
}
