#pragma once

#include <string>

#include "model/tapp.h"

class QObject;
class QString;

namespace Tavrin {

// Fills TApp::upload_handler: the user picks one file, which is sent as a
// single multipart form-data part under the given field name. The access
// manager belongs to `owner` (none: the application object).
void install_qt_uploader(TApp& app, QObject* owner = nullptr);

// The chooser's name filter for an accepted-types text such as "image/*".
QString upload_name_filter(const std::string& accepted_types);

}  // namespace Tavrin
