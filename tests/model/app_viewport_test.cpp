/*
 * Feeds sequences of width, height, scroll and window changes to one TApp and checks the result,
 * the whole set of app states and the scroll sum after each step. Steps build on what the earlier
 * ones left behind, so their order within a case matters. A call returns true when it changes the
 * states, or when it changes the rounded height while uses_viewport_heights is set. Rounding
 * itself has a test of its own, since the height does not show in the states.
 */
#include <cmath>
#include <ostream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/tapp.h"

namespace Tavrin {
namespace {

enum class Op { Width, Height, Scroll, Maximized, ControlsHidden, UsesViewport };

// One call and what must hold after it. `arg` serves all operations: for the three that take a
// bool, any value but 0 means true. `states` leaves out "Desktop", which the test adds itself.
struct Step {
    Op op;
    double arg;
    bool returns;
    std::set<std::string> states;  // app states after the step
    double accumulator;            // scroll accumulator after the step
};

struct ViewportCase {
    const char* label;
    std::vector<Step> steps;
};

bool run(TApp& app, const Step& step) {
    switch (step.op) {
        case Op::Width: return app.set_viewport_width(step.arg);
        case Op::Height: return app.set_viewport_height(step.arg);
        case Op::Scroll: return app.on_scroll(step.arg);
        case Op::Maximized: return app.set_maximized(step.arg != 0);
        case Op::ControlsHidden: return app.set_controls_hidden(step.arg != 0);
        // Sets a member and has no result of its own, so a step with this operation must expect
        // false.
        case Op::UsesViewport: app.uses_viewport_heights = step.arg != 0; return false;
    }
    return false;
}

void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.label; }

class Viewport : public ::testing::TestWithParam<ViewportCase> {};

TEST_P(Viewport, StateMachine) {
    TApp app;
    // A state that no viewport call owns. It is expected after every step, so a call that rebuilt
    // the set from scratch would fail.
    app.app_states.insert("Desktop");
    int index = 0;
    for (const auto& step : GetParam().steps) {
        EXPECT_EQ(run(app, step), step.returns) << "step " << index;
        auto expected = step.states;
        expected.insert("Desktop");
        EXPECT_EQ(app.app_states, expected) << "step " << index;
        // Exact comparison works because the sums are small whole numbers. A NaN that got into the
        // sum would fail here, as it equals nothing.
        EXPECT_EQ(app.scroll_accumulator, step.accumulator) << "step " << index;
        ++index;
    }
}

// Hides the library function of the same name inside this namespace, so the table can use the
// short name for the value.
const double nan = std::numeric_limits<double>::quiet_NaN();

// A limit belongs to the smaller class: 600 is "Narrow", 600.5 and 900 are "Medium", 900.5 is
// neither. Comparisons with NaN are false, so it ends up as neither too. The scroll sum acts only
// beyond 30: 20 + 15 = 35 hides the controls and resets the sum to 0, while -30 does nothing and
// one more step of -1 shows them. A change of class clears the sum and shows the controls; going
// from 400 to 300 stays "Narrow" and keeps the sum of 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, Viewport,
    ::testing::Values(
        ViewportCase{"width_600_narrow", {{Op::Width, 600, true, {"Narrow"}, 0}}},
        ViewportCase{"width_600_5_medium", {{Op::Width, 600.5, true, {"Medium"}, 0}}},
        ViewportCase{"width_900_medium", {{Op::Width, 900, true, {"Medium"}, 0}}},
        ViewportCase{"width_900_5_wide", {{Op::Width, 900.5, false, {}, 0}}},
        ViewportCase{"width_nan_wide", {{Op::Width, 700, true, {"Medium"}, 0}, {Op::Width, nan, true, {}, 0}}},
        ViewportCase{"width_zero_narrow", {{Op::Width, 0, true, {"Narrow"}, 0}}},
        ViewportCase{"narrow_to_medium_shows_controls",
                     {{Op::Width, 500, true, {"Narrow"}, 0},
                      {Op::Scroll, 20, false, {"Narrow"}, 20},
                      {Op::Scroll, 15, true, {"Narrow", "ControlsHidden"}, 0},
                      {Op::Scroll, 10, false, {"Narrow", "ControlsHidden"}, 10},
                      {Op::Width, 700, true, {"Medium"}, 0},
                      {Op::Width, 800, false, {"Medium"}, 0}}},
        ViewportCase{"any_width_change_outside_narrow_shows_controls",
                     {{Op::Width, 700, true, {"Medium"}, 0},
                      {Op::ControlsHidden, 1, true, {"Medium", "ControlsHidden"}, 0},
                      {Op::Width, 800, false, {"Medium", "ControlsHidden"}, 0},
                      {Op::Width, 1000, true, {}, 0}}},
        ViewportCase{"scroll_exactly_30_changes_nothing",
                     {{Op::Width, 400, true, {"Narrow"}, 0}, {Op::Scroll, 30, false, {"Narrow"}, 30}}},
        ViewportCase{"scroll_up_shows_controls",
                     {{Op::Width, 400, true, {"Narrow"}, 0},
                      {Op::Scroll, 31, true, {"Narrow", "ControlsHidden"}, 0},
                      {Op::Scroll, 31, false, {"Narrow", "ControlsHidden"}, 0},
                      {Op::Scroll, -30, false, {"Narrow", "ControlsHidden"}, -30},
                      {Op::Scroll, -1, true, {"Narrow"}, 0},
                      {Op::Scroll, -40, false, {"Narrow"}, 0}}},
        ViewportCase{"scroll_outside_narrow_keeps_sum",
                     {{Op::Width, 400, true, {"Narrow"}, 0},
                      {Op::Scroll, 10, false, {"Narrow"}, 10},
                      {Op::Width, 300, false, {"Narrow"}, 10},
                      {Op::Width, 1200, true, {}, 0},
                      {Op::Scroll, 100, false, {}, 0}}},
        ViewportCase{"scroll_nan_ignored",
                     {{Op::Width, 400, true, {"Narrow"}, 0},
                      {Op::Scroll, 20, false, {"Narrow"}, 20},
                      {Op::Scroll, nan, false, {"Narrow"}, 20},
                      {Op::Scroll, 15, true, {"Narrow", "ControlsHidden"}, 0}}},
        ViewportCase{"maximized",
                     {{Op::Maximized, 1, true, {"Maximized"}, 0},
                      {Op::Maximized, 1, false, {"Maximized"}, 0},
                      {Op::Maximized, 0, true, {}, 0},
                      {Op::Maximized, 0, false, {}, 0}}},
        ViewportCase{"controls_hidden",
                     {{Op::ControlsHidden, 0, false, {}, 0},
                      {Op::ControlsHidden, 1, true, {"ControlsHidden"}, 0},
                      {Op::ControlsHidden, 1, false, {"ControlsHidden"}, 0}}},
        ViewportCase{"height_needs_viewport_relative_nodes",
                     {{Op::Height, 500.4, false, {}, 0},
                      {Op::UsesViewport, 1, false, {}, 0},
                      {Op::Height, 499.6, false, {}, 0},
                      {Op::Height, 700.5, true, {}, 0},
                      {Op::Height, 700.5, false, {}, 0}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ViewportHeight, RoundsHalvesAwayFromZero) {
    TApp app;
    // uses_viewport_heights is not set, so the call returns false although it stores the new
    // height.
    EXPECT_FALSE(app.set_viewport_height(500.4));
    EXPECT_EQ(app.viewport_height, 500);
    EXPECT_FALSE(app.set_viewport_height(499.6));
    EXPECT_EQ(app.viewport_height, 500);
    // Rounding halves to the even number would give 700 here and -2 below. The negative height
    // also shows that the value is not clamped to 0.
    app.set_viewport_height(700.5);
    EXPECT_EQ(app.viewport_height, 701);
    app.set_viewport_height(-2.5);
    EXPECT_EQ(app.viewport_height, -3);
}

}  // namespace
}  // namespace Tavrin
