#pragma once

#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

namespace TavrinTest {

// A readable name for one case of a parameterised test: its index, then up to 40
// characters of `text` with every run of other characters than letters and digits
// turned into one "_". The index keeps names unique where texts repeat.
inline std::string case_name(std::size_t index, std::string_view text) {
    std::string name = std::to_string(index);
    bool gap = true;
    for (const char c : text) {
        if (name.size() >= 40)
            break;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap)
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

inline std::string case_name(std::size_t index, double number) {
    std::ostringstream text;
    text << number;
    return case_name(index, text.str());
}

}  // namespace TavrinTest
