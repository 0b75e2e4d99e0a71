#include "language/wengine_p.h"

namespace Wendra::detail {

namespace {
thread_local bool record_path = false;
} // namespace

void set_record_loading(bool on) { record_path = on; }
bool record_loading() { return record_path; }

} // namespace Wendra::detail
