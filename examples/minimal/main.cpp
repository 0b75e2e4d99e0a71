// The smallest Tavrin application: its own definitions and its own build callback.
#include "host/run_desktop.h"
#include "model/tapp.h"

namespace {

void build_hello(Tavrin::TApp& app) {
    app.root_layer = "Hello";
    app.click_handlers["Hello/Wave"] = [&app] {
        app.text_overrides["Hello/Greeting"] = "Hello back!";
    };
}

}  // namespace

int main(int argc, char** argv) {
    Tavrin::DesktopAppConfig config;
    config.app_name = "Hello";
    config.window_title = "Hello";
    config.framework_root = TAVRIN_FRAMEWORK_ROOT;
    config.style_dirs = {HELLO_STYLES_DIR};
    config.build = build_hello;
    return Tavrin::run_desktop(argc, argv, config);
}
