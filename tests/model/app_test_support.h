#pragma once

#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace Tavrin::testing {

using TavrinTest::LogCapture;
using TavrinTest::TempDir;

inline std::string source_path(const std::string& relative) {
    return std::string(TAVRIN_SOURCE_DIR) + "/" + relative;
}

}  // namespace Tavrin::testing
