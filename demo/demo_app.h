#pragma once

namespace Tavrin {

class TApp;

// The demonstration's build callback: names the root layer "App" and wires
// the main-window shell of its window "Demo Window".
void build_app(TApp& app);

}  // namespace Tavrin
