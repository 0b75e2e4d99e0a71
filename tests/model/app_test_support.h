#pragma once

#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/render_lookup.h"

namespace Tavrin::testing {

using TavrinTest::LogCapture;
using TavrinTest::TempDir;

using TavrinTest::source_path;

}  // namespace Tavrin::testing
