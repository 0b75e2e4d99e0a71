// What an event costs against a full first render of the same tree, side by side in
// one run: a render with no change, a click that toggles one row state, a theme
// switch and one row prepended to a 1k-row list; each on the usual path and on the
// plain path (whole build and diff, nothing memoised), which is how every render
// used to go. Prints medians of alternating rounds as ratios.
//
// bench_model_incremental [rounds scale, default 1]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "model/tapp.h"
#include "model/tapp_p.h"

namespace {

using bench::seconds;
using bench::median;

using Tavrin::ListEntry;
using Tavrin::TApp;
using Wendra::WAttribute;
using Wendra::WLayer;
using Wendra::WValue;

// Sizes the generated trees: generated_app divides the wanted node count by the lists times the
// nodes of an entry. The click case addresses "List 3", so a tree it runs on needs at least four
// lists.
constexpr int lists_per_tree = 10;
constexpr int nodes_per_entry = 7;  // the row, five children and one separator

// Returns the attribute so that the caller can hang state values below it with set_state.
WAttribute* set(WLayer* layer, const std::string& name, WValue value)
{
    auto* attribute = Wendra::wMake<WAttribute>(layer, name);
    attribute->set_value(std::move(value));
    return attribute;
}

// A state's value is a child attribute named after the state, below the attribute that holds the
// usual value.
void set_state(WAttribute* attribute, const std::string& key, WValue value)
{
    Wendra::wMake<WAttribute>(attribute, key)->set_value(std::move(value));
}

// The link is made by path only, so it can be written before its target is looked up;
// generated_app resolves the links once the whole tree stands.
void link(WLayer* layer, const std::string& name, const std::string& theme_key)
{
    Wendra::wMake<WAttribute>(layer, name)->create_link("Theme/" + theme_key);
}

// An empty kind makes a plain layer without a base, as for the stock kinds themselves, the theme
// and the row's Border. Otherwise the base is recorded as a path, which resolve_bases in
// generated_app follows later.
WLayer* add(WLayer* parent, const std::string& name, const std::string& kind)
{
    auto* layer = Wendra::wMake<WLayer>(parent, name);
    if (!kind.empty())
        layer->set_base_path("Tavrin/" + kind);
    return layer;
}

// Builds what each list entry is rendered from. The field names in the Bind strings (done, title,
// subtitle, width, badge) have to match the ones entries() fills in, so change both together.
void build_row_template(WLayer* list, bool separator)
{
    WLayer* row = add(list, "Row", "Button");
    link(row, "Fill", "Primary");
    set(row, "Bind", std::string("State:Done:done"));
    set(row, "Corner Radii.Top Left", 6.0);
    set(row, "Padding.Left", 8.0);
    // The click case toggles "Selected" on one row, and this margin is the only value in the
    // template that names that state. Without it the click would have no state value here to
    // switch.
    auto* margin = set(row, "Margins.Top", 2.0);
    set_state(margin, "Selected", 4.0);
    WLayer* border = add(row, "Border", "");
    link(border, "Fill", "Tertiary");
    set(border, "Thickness", 1.0);

    WLayer* title = add(row, "Title", "Text");
    set(title, "Bind", std::string("Field:title"));
    link(title, "Text Color", "Foreground");
    // "Done" is bound to the entry's done field through the row. "Mobile" is an alternative that
    // stays unused in these runs, as generated_app sets only "Desktop" as app state.
    auto* size = set(title, "Font.Size", 14.0);
    set_state(size, "Done", 12.0);
    set_state(size, "Mobile", 16.0);

    WLayer* subtitle = add(row, "Subtitle", "Text");
    set(subtitle, "Bind", std::string("Field:subtitle; MaxWidth:width"));
    link(subtitle, "Text Color", "Secondary");

    WLayer* icon = add(row, "Glyph", "Icon");
    auto* source = set(icon, "Source", std::string("file.svg"));
    set_state(source, "Done", std::string("check.svg"));
    set(icon, "Size.Width", 16.0);

    WLayer* remove = add(row, "Remove", "Button");
    set(remove, "Intent", std::string("list:remove"));
    auto* opacity = set(remove, "Opacity", 0.6);
    set_state(opacity, "Hover", 1.0);

    WLayer* badge = add(row, "Badge", "Box");
    link(badge, "Fill", "Secondary");
    set(badge, "Bind", std::string("Opacity:badge"));

    // Without the separator an entry comes to nodes_per_entry - 1 = 6 nodes, which is the factor
    // the list benchmarks use.
    if (!separator)
        return;
    WLayer* line = add(list, "Separator", "Box");
    link(line, "Fill", "Tertiary");
    set(line, "Size.Height", 1.0);
}

// The keys depend only on the index, so two calls with the same count give the same keys. With
// extra_first, the old entries keep their keys and move down one place, which makes the result
// differ from the plain list by one new entry. That extra entry has no done or badge field.
std::vector<ListEntry> entries(int count, const std::string& extra_first = {})
{
    std::vector<ListEntry> out;
    if (!extra_first.empty())
        out.push_back({extra_first, {{"title", "new"}, {"subtitle", "added"}, {"width", "240px"}}});
    for (int e = 0; e < count; ++e) {
        ListEntry entry{"entry " + std::to_string(e), {}};
        entry.fields["title"] = "Title " + std::to_string(e);
        entry.fields["subtitle"] = "Subtitle of entry " + std::to_string(e);
        entry.fields["width"] = "240px";
        // Entries 0, 3, 6 and so on are done, and every second one has a badge, so rows of one
        // list differ in their states and bindings. The clicked entry 2 starts as not done.
        entry.fields["done"] = e % 3 == 0 ? "1" : "0";
        entry.fields["badge"] = e % 2 == 0 ? "true" : "";
        out.push_back(std::move(entry));
    }
    return out;
}

// About `nodes` nodes in `lists` lists of rows, two themes.
std::unique_ptr<TApp> generated_app(int nodes, int lists, bool plain, bool separators = true)
{
    auto app = std::make_unique<TApp>();
    WLayer* root = app->layer_engine.root();
    WLayer* stock = add(root, "Tavrin", "");
    // Empty layers, present so that the "Tavrin/..." base paths written by add() have something to
    // resolve to.
    for (const char* kind : {"Box", "Text", "Button", "Icon"})
        add(stock, kind, "");
    WLayer* theme = add(root, "Theme", "");
    for (const auto& [key, value] : Tavrin::TTheme::canonical_defaults())
        set(theme, key, value);

    WLayer* app_layer = add(root, "App", "");
    app->root_layer = "App";
    // For example, 1000 nodes in 10 lists give 1000 / (10 * 7) = 14 entries a list, or 980 row and
    // separator nodes. The division rounds down, and a very small request still gets one entry per
    // list.
    const int entries_per_list = std::max(1, nodes / (lists * nodes_per_entry));
    for (int l = 0; l < lists; ++l) {
        const std::string name = "list" + std::to_string(l);
        WLayer* list = add(app_layer, "List " + std::to_string(l), "Box");
        set(list, "Bind", std::string("List:") + name);
        build_row_template(list, separators);
        app->lists[name] = entries(entries_per_list);
        // Rendered rows are addressed by the list's path plus the entry key, not by the template's
        // name "Row". The click case uses the same form of path.
        app->path_states["App/List " + std::to_string(l) + "/entry 1"] = {"Hover"};
    }
    // Both steps need the finished tree, and bases come before links, the order in which a loaded
    // tree is linked too.
    root->resolve_bases();
    root->resolve_links();
    // Both themes define the same three keys with different values, so a switch changes each of
    // these colours. "Tertiary" is in neither of them.
    app->add_theme_json(R"({"Dark": {"Foreground": "#e3e3e3", "Primary": "#36393f", "Secondary": "#2f3136"}})");
    app->add_theme_json(R"({"Light": {"Foreground": "#101010", "Primary": "#fafafa", "Secondary": "#eeeeee"}})");
    app->set_active_theme("Dark");
    app->app_states = {"Desktop"};
    // Set before the first render, so that the app never renders on the other path. The render
    // that follows is untimed and leaves a previous tree to compare with.
    Tavrin::detail::set_plain_rendering(*app, plain);
    app->render_patches();
    return app;
}

// A full first render: no previous tree and nothing memoised, as a new TApp has.
double first_render(TApp& app)
{
    app.previous_tree.reset();
    Tavrin::detail::forget_render_facts(app);
    // Besides giving the time, this render leaves a current tree behind, from which the cases that
    // follow in the same round start.
    return seconds([&] { app.render_patches(); });
}

// The name is both the printed label and the text that the second command line argument must match
// exactly to select the case.
struct Case {
    const char* name;
    std::function<double(TApp&)> run;  // one timed event, set-up untimed
};

// Each ratio is a case's time over the first render's, at the same index as the case in its
// vector. With a first render of 4 ms, a click of 0.2 ms is stored as 0.05.
struct Row {
    double first = 0;
    std::vector<double> ratios;
};

// Medians of the cases and of the first render over alternating rounds.
Row measure(TApp& app, const std::vector<Case>& cases, int rounds)
{
    // rounds must be at least 1, as median() reads an element of the vector. The callers in main
    // pass 1, so each ratio there compares times taken right after one another, and main takes the
    // medians over the rounds.
    std::vector<double> first;
    std::vector<std::vector<double>> times(cases.size());
    for (int r = 0; r < rounds; ++r) {
        first.push_back(first_render(app));
        for (std::size_t c = 0; c < cases.size(); ++c)
            times[c].push_back(cases[c].run(app));
    }
    Row row;
    row.first = median(first);
    for (const auto& t : times)
        row.ratios.push_back(median(t) / row.first);
    return row;
}

std::vector<Case> tree_cases()
{
    return {
        {"no change", [](TApp& app) { return seconds([&] { app.render_patches(); }); }},
        {"click", [](TApp& app) {
             // An untimed render first, so that changes still pending from an earlier case are not
             // charged to the click. The toggle flips the state on in one run and off in the next.
             app.render_patches();
             return seconds([&] {
                 app.toggle_state("App/List 3/entry 2", "Selected");
                 app.render_patches();
             });
         }},
        {"theme switch", [](TApp& app) {
             app.render_patches();
             // Picked before the clock starts. Runs alternate between the two themes, so each one
             // is a real change.
             const std::string next = app.active_theme == "Dark" ? "Light" : "Dark";
             return seconds([&] {
                 app.set_active_theme(next);
                 app.render_patches();
             });
         }},
    };
}

std::vector<Case> prepend_case(int rows)
{
    return {{"prepend row", [rows](TApp& app) {
                 // The run before left the "fresh" entry in front. Putting the plain list back and
                 // rendering it, untimed, makes the next prepend an insertion again instead of no
                 // change.
                 app.set_list("list0", entries(rows));
                 app.render_patches();
                 // Built outside the timing and moved in, so that making the strings of thousands
                 // of entries is not counted.
                 std::vector<ListEntry> prepended = entries(rows, "fresh");
                 std::size_t patches = 0;
                 const double time = seconds([&] {
                     app.set_list("list0", std::move(prepended));
                     patches = app.render_patches().size();
                 });
                 // Only reports that the update was not the single patch expected; the time is
                 // still returned and used.
                 if (patches != 1)
                     std::printf("  (prepend gave %zu patches)\n", patches);
                 return time;
             }}};
}

void print_row(const char* label, int nodes, const Row& fast, const Row& plain, const std::vector<Case>& cases)
{
    std::printf("%-8s %7d nodes  first render %8.3f ms (plain %8.3f ms)\n", label, nodes, fast.first * 1e3,
                plain.first * 1e3);
    for (std::size_t c = 0; c < cases.size(); ++c)
        std::printf("    %-14s %7.3f x first   (plain %6.3f x)\n", cases[c].name, fast.ratios[c], plain.ratios[c]);
}

} // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::vector<Case> cases = tree_cases();
    // The first argument is still the scale: 1 means 100 repetitions. A name that matches no case
    // runs nothing and still returns 0.
    if (argc > 2) {
        // For a profiler: one case on 10k nodes (or as many as the third argument says), over and over.
        // "prepend row" takes a count of rows instead.
        const std::string only = argv[2];
        const int count = argc > 3 ? std::atoi(argv[3]) : 10000;
        const bool rows = only == "prepend row";
        auto app = rows ? generated_app(count * (nodes_per_entry - 1), 1, false, false)
                        : generated_app(count, lists_per_tree, false);
        const std::vector<Case> list_case = prepend_case(count);
        for (int r = 0; r < static_cast<int>(100 * scale); ++r) {
            // "first" is not in the case list, so it is handled on its own.
            if (only == "first")
                first_render(*app);
            for (const Case& c : rows ? list_case : cases)
                if (only == c.name)
                    c.run(*app);
        }
        return 0;
    }
    struct Size {
        int nodes;
        int rounds;
    };
    std::vector<double> first_fast;
    std::vector<Row> fast_rows;
    const Size sizes[] = {{1000, 61}, {10000, 15}, {100000, 5}};
    for (const Size& size : sizes) {
        // Scaled, but never below 3, and made odd so that the median is a true middle value: 61
        // rounds at scale 0.5 become 30, then 31.
        const int rounds = std::max(3, static_cast<int>(size.rounds * scale)) | 1;
        auto fast = generated_app(size.nodes, lists_per_tree, false);
        auto plain = generated_app(size.nodes, lists_per_tree, true);
        // Fast and plain rounds alternate too, so both see the same machine.
        std::vector<Row> fast_parts;
        std::vector<Row> plain_parts;
        for (int r = 0; r < rounds; ++r) {
            fast_parts.push_back(measure(*fast, cases, 1));
            plain_parts.push_back(measure(*plain, cases, 1));
        }
        // Takes the median of the ratios round by round, rather than dividing two medians, so a
        // slow spell that hits a whole round largely cancels out.
        auto combine = [&](const std::vector<Row>& parts) {
            Row row;
            std::vector<double> firsts;
            for (const Row& part : parts)
                firsts.push_back(part.first);
            row.first = median(firsts);
            for (std::size_t c = 0; c < cases.size(); ++c) {
                std::vector<double> ratios;
                for (const Row& part : parts)
                    ratios.push_back(part.ratios[c]);
                row.ratios.push_back(median(ratios));
            }
            return row;
        };
        const Row fast_row = combine(fast_parts);
        const Row plain_row = combine(plain_parts);
        print_row("tree", size.nodes, fast_row, plain_row, cases);
        fast_rows.push_back(fast_row);
    }
    std::printf("linearity (time per node, 10x nodes):\n");
    for (std::size_t s = 1; s < fast_rows.size(); ++s) {
        std::printf("    %6d -> %6d: first %.2fx", sizes[s - 1].nodes, sizes[s].nodes,
                    fast_rows[s].first / fast_rows[s - 1].first);
        // A ratio times its first render gives the case's own time back, so growth is compared in
        // absolute times: 0.05 of 4 ms is 0.2 ms.
        for (std::size_t c = 0; c < cases.size(); ++c)
            std::printf(", %s %.2fx", cases[c].name,
                        fast_rows[s].first * fast_rows[s].ratios[c] / (fast_rows[s - 1].first * fast_rows[s - 1].ratios[c]));
        std::printf("\n");
    }

    for (int rows : {1000, 10000}) {
        const std::vector<Case> list_case = prepend_case(rows);
        // Without separators, so that a new row is exactly one Insert.
        auto fast = generated_app(rows * (nodes_per_entry - 1), 1, false, false);
        auto plain = generated_app(rows * (nodes_per_entry - 1), 1, true, false);
        const int rounds = std::max(3, static_cast<int>((rows == 1000 ? 31 : 9) * scale)) | 1;
        Row fast_row;
        Row plain_row;
        std::vector<double> ff, pf, fr, pr;
        for (int r = 0; r < rounds; ++r) {
            // One round of each path in turn, as for the trees above. prepend_case holds a single
            // case, hence the index 0 below.
            Row f = measure(*fast, list_case, 1);
            Row p = measure(*plain, list_case, 1);
            ff.push_back(f.first);
            pf.push_back(p.first);
            fr.push_back(f.ratios[0]);
            pr.push_back(p.ratios[0]);
        }
        fast_row.first = median(ff);
        fast_row.ratios = {median(fr)};
        plain_row.first = median(pf);
        plain_row.ratios = {median(pr)};
        print_row("list", rows * (nodes_per_entry - 1), fast_row, plain_row, list_case);
    }
    return 0;
}
