#pragma once

#include "model/tapp.h"

namespace Tavrin {

// Fills TApp::file_pick_handler with the toolkit's own (never native) file dialog.
void install_qt_file_pick(TApp& app);

}  // namespace Tavrin
