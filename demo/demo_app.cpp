#include "demo/demo_app.h"

#include "host/tshell.h"
#include "model/tapp.h"

namespace Tavrin {

void build_app(TApp& app)
{
    app.root_layer = "App";
    // The tab handlers hold their own shares of the group.
    wire_main_window_shell(app, "App", "Demo Window", {}, {});
}

}  // namespace Tavrin
