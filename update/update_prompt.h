#pragma once

#include <string>

namespace Tavrin {

class TApp;

// Binds the update dialog (app_layer + "/Update Dialog") and the version
// section of the window's settings menu to the update checker: shows the
// running version, offers a manual check, checks 3000 ms after start and
// then periodically, and presents offers and messages in the dialog.
void wire_update_prompt(TApp& app, const std::string& app_layer, const std::string& window_layer);

}  // namespace Tavrin
