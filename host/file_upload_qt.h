#pragma once

#include <string>

#include "model/tapp.h"

class QString;

namespace Tavrin {

// Fills TApp::upload_handler: the user picks one file, which is sent as a
// single multipart form-data part under the given field name.
void install_qt_uploader(TApp& app);

// The chooser's name filter for an accepted-types text such as "image/*".
QString upload_name_filter(const std::string& accepted_types);

}  // namespace Tavrin
