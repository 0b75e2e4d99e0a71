#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Wendra {

using WLogFunction = void (*)(const std::string& message);
using WLogViewFunction = void (*)(std::string_view message);

// The library's single diagnostic channel. Without an installed function the
// message goes to standard output as "wendra." + message + newline.
void log(std::string_view message);

// Installs the function used by log; an empty pointer restores the default output.
void set_log_function(WLogFunction function);
void set_log_function(WLogViewFunction function);
void set_log_function(std::nullptr_t);

} // namespace Wendra
