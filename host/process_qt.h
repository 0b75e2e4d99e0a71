#pragma once

#include "model/tapp.h"

class QObject;
class QString;

namespace Tavrin {

// Fills TApp::process_handler: the program runs without a shell and its merged
// output arrives line by line; the exit is reported once. The process objects
// belong to `owner` (none: the application object).
void install_qt_process(TApp& app, QObject* owner = nullptr);

// A bare name prefers an executable beside the application (then name + ".exe")
// over the search path; a name with a directory separator is used as given.
QString resolve_program(const QString& name);

}  // namespace Tavrin
