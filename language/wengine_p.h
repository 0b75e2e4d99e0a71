#pragma once

// Private to the theme-language library and its tests and benchmarks: which
// way the engine turns source files into the layer tree.

#include <cstddef>

namespace Wendra::detail {

// The engine reads each file straight from its bytes into the tree; with
// record loading on, every file goes through the token list, the parse tree
// and WLoader instead (the plain path the direct one is checked against).
// Per thread, off at first.
void set_record_loading(bool on);
bool record_loading();

// How many files this thread's direct path has lowered; for the tests.
std::size_t direct_loads();

} // namespace Wendra::detail
