#pragma once

#include <string>
#include <vector>

class QWidget;

namespace Tavrin {

class TApp;

// Creates the desktop view of an application, renders it once and returns its
// root widget, which the caller turns into the top-level window. The view
// lives as long as that widget.
QWidget* reconcile(TApp& app);

// Process-wide lookup directories of icons and media files, searched in order.
void set_icon_dirs(const std::vector<std::string>& dirs);
void set_media_dirs(const std::vector<std::string>& dirs);

// The SVG text of the icon `name` (looked up as name + ".svg"), empty when not found.
std::string icon_svg_text(const std::string& name);

// The first existing icon file named exactly `name`, empty when none exists.
std::string icon_file_path(const std::string& name);

}  // namespace Tavrin
