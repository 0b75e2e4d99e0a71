#pragma once

#include <string>
#include <vector>

#include "language/wlogger.h"

namespace TavrinTest {

// Collects what the theme language logs while it is alive; the default output returns afterwards.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        Wendra::set_log_function(&LogCapture::record);
    }
    ~LogCapture() { Wendra::set_log_function(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    static void record(const std::string& message) { lines().push_back(message); }
};

}  // namespace TavrinTest
