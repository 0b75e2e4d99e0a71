#pragma once

#include <string>

#include "desktop/net_limits.h"
#include "model/tapp.h"

class QObject;
class QString;

namespace Tavrin {

// Fills TApp::upload_handler: the user picks one file, which is sent as a
// single multipart form-data part under the given field name. The server's reply
// is held to `limits` (see desktop/net_limits.h for the defaults). The access
// manager belongs to `owner` (none: the application object).
void install_qt_uploader(TApp& app, QObject* owner = nullptr, const TransferLimits& limits = net_limits::upload);

// A field or file name as it goes between the quotes of Content-Disposition,
// escaped as browsers do: a quote or a line break can end neither the value nor the header.
QString form_data_quoted(QString text);

// The chooser's name filter for an accepted-types text such as "image/*".
QString upload_name_filter(const std::string& accepted_types);

}  // namespace Tavrin
