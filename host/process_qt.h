#pragma once

#include "model/tapp.h"

class QString;

namespace Tavrin {

// Fills TApp::process_handler: the program runs without a shell and its merged
// output arrives line by line; the exit is reported once.
void install_qt_process(TApp& app);

// A bare name prefers an executable beside the application (then name + ".exe")
// over the search path; a name with a directory separator is used as given.
QString resolve_program(const QString& name);

}  // namespace Tavrin
