#pragma once

#include "model/tapp.h"

namespace Tavrin {

// Loads the theme directories saved under "themes/directories" and the one named
// by TAVRIN_THEME_DIR, publishes them as the list "themeSources" and serves that
// list's "add" and "remove" actions as the default list action.
void install_theme_sources(TApp& app);

}  // namespace Tavrin
