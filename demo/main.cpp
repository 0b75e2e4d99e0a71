// The demonstration application: the stock shell window around a small widget tour.
#include <cstdlib>
#include <string>

#include "demo/demo_app.h"
#include "host/run_desktop.h"

int main(int argc, char** argv) {
    Tavrin::DesktopAppConfig config;
    config.organization = "mirdalsoftware";
    config.app_name = "Tavrin";
    config.window_title = "Tavrin \xE2\x80\x94 Desktop";
    config.icon = "logo_tavrin_badge";
    config.desktop_file_name = "tavrindemo";
    config.default_theme = "Dark (vevarurizivurizov)";
    // An installed asset layout next to the executable takes over from the source tree.
    config.framework_root = TAVRIN_SOURCE_DIR;
    config.style_dirs = {std::string(TAVRIN_SOURCE_DIR) + "/examples/demo/styles"};
    config.version = "3.0.1";
    config.update_manifest_url = "https://mirdalsoftware.com/downloads/tavrin/latest.json";
    // A test manifest: an old version, so the manifest offers an update.
    if (const char* url = std::getenv("TAVRIN_UPDATE_URL")) {
        config.version = "1.0.0";
        config.update_manifest_url = url;
    }
    config.build = Tavrin::build_app;
    return Tavrin::run_desktop(argc, argv, config);
}
