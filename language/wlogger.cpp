/*
 * Routes each message to the one installed callback, or to standard output when neither slot is
 * set.
 */
#include "language/wlogger.h"

#include <iostream>

namespace Wendra {

namespace {

// One process-wide slot; at most one of the two forms is set.
WLogFunction g_log_function = nullptr;
WLogViewFunction g_log_view_function = nullptr;

} // namespace

void log(std::string_view message)
{
    if (g_log_function) {
        // The string is a temporary, so the callback's reference dies when the call returns.
        g_log_function(std::string(message));
        return;
    }
    if (g_log_view_function) {
        g_log_view_function(message);
        return;
    }
    std::cout << "wendra." << message << '\n';
    std::cout.flush();
}

void set_log_function(WLogFunction function)
{
    g_log_function = function;
    g_log_view_function = nullptr;
}

void set_log_function(WLogViewFunction function)
{
    g_log_view_function = function;
    // Without this, log would keep calling an earlier string callback, which it tests first.
    g_log_function = nullptr;
}

void set_log_function(std::nullptr_t)
{
    g_log_function = nullptr;
    g_log_view_function = nullptr;
}

} // namespace Wendra
