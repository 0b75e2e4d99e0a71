#pragma once

// Private to the model and its tests and benchmarks: switches of the render path.

namespace Tavrin {

class TApp;

namespace detail {

// The plain path: every render builds and diffs the whole tree and resolves every
// style anew, as the result is defined. Renders give the same patches either way.
void set_plain_rendering(TApp& app, bool plain);

// How the renders of an app went so far: whole builds, and renders that kept the last tree.
struct RenderCounts {
    unsigned long whole = 0;
    unsigned long partial = 0;
};
RenderCounts render_counts(const TApp& app);

// Forgets memoised styles and what the last render saw, as a new TApp has none;
// the next render builds the whole tree.
void forget_render_facts(TApp& app);

}  // namespace detail

}  // namespace Tavrin
