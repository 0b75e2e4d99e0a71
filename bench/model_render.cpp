// Render-tree building over generated trees of about 1k, 10k and 50k nodes:
// lists of rows, each row a template of several children with per-state
// values and attributes linked to the "Theme" layer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "model/tapp.h"

namespace {

using Tavrin::ListEntry;
using Tavrin::TApp;
using Wendra::WAttribute;
using Wendra::WLayer;
using Wendra::WValue;

constexpr int lists_per_tree = 10;
// A row is the row node, five children and one separator.
constexpr int nodes_per_entry = 7;

// Returns the new attribute so that set_state can add values for single states below it.
WAttribute* set(WLayer* layer, const std::string& name, WValue value)
{
    auto* attribute = Wendra::wMake<WAttribute>(layer, name);
    attribute->set_value(std::move(value));
    return attribute;
}

// The state's value is a child attribute named after the state; the parent attribute keeps the
// default.
void set_state(WAttribute* attribute, const std::string& key, WValue value)
{
    Wendra::wMake<WAttribute>(attribute, key)->set_value(std::move(value));
}

// Records a path into the Theme layer. It is resolved by resolve_links, after the whole tree has
// been built.
void link(WLayer* layer, const std::string& name, const std::string& theme_key)
{
    Wendra::wMake<WAttribute>(layer, name)->create_link("Theme/" + theme_key);
}

// Without a kind the layer has no base. With one, the base path must name a stock layer that
// exists when resolve_bases runs.
WLayer* add(WLayer* parent, const std::string& name, const std::string& kind)
{
    auto* layer = Wendra::wMake<WLayer>(parent, name);
    if (!kind.empty())
        layer->set_base_path("Tavrin/" + kind);
    return layer;
}

// The template that a list repeats for its entries. The row, its five children and the separator
// are the seven nodes that nodes_per_entry counts; the border is a layer but not one of them. Keep
// the constant in step with the children made here.
void build_row_template(WLayer* list)
{
    WLayer* row = add(list, "Row", "Button");
    link(row, "Fill", "Primary");
    set(row, "Bind", std::string("State:Done:done"));
    set(row, "Corner Radii.Top Left", 6.0);
    set(row, "Padding.Left", 8.0);
    // Three values for one attribute: 2 by default, 8 for First and 4 for Last.
    auto* margin = set(row, "Margins.Top", 2.0);
    set_state(margin, "First", 8.0);
    set_state(margin, "Last", 4.0);
    WLayer* border = add(row, "Border", "");
    link(border, "Fill", "Tertiary");
    set(border, "Thickness", 1.0);

    WLayer* title = add(row, "Title", "Text");
    set(title, "Bind", std::string("Field:title"));
    link(title, "Text Color", "Foreground");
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

    // The separator is a sibling of the row inside the list, not a child of it.
    WLayer* separator = add(list, "Separator", "Box");
    link(separator, "Fill", "Tertiary");
    set(separator, "Size.Height", 1.0);
}

// Builds the layers in code and fills the lists, but does not render, so the benchmark starts from
// an app that has no tree yet. Bases and links are resolved last, when the paths they name are all
// in the tree.
std::unique_ptr<TApp> generated_app(int nodes)
{
    auto app = std::make_unique<TApp>();
    WLayer* root = app->layer_engine.root();
    WLayer* stock = add(root, "Tavrin", "");
    for (const char* kind : {"Box", "Text", "Button", "Icon"})
        add(stock, kind, "");
    WLayer* theme = add(root, "Theme", "");
    for (const auto& [key, value] : Tavrin::TTheme::canonical_defaults())
        set(theme, key, value);

    WLayer* app_layer = add(root, "App", "");
    app->root_layer = "App";
    // For 50000 nodes this is 50000 / 70 = 714 entries per list, so about 49980 nodes in rows.
    // Small counts still get one entry per list.
    const int entries_per_list = std::max(1, nodes / (lists_per_tree * nodes_per_entry));
    for (int l = 0; l < lists_per_tree; ++l) {
        const std::string name = "list" + std::to_string(l);
        WLayer* list = add(app_layer, "List " + std::to_string(l), "Box");
        set(list, "Bind", std::string("List:") + name);
        build_row_template(list);
        std::vector<ListEntry> entries;
        for (int e = 0; e < entries_per_list; ++e) {
            ListEntry entry{"entry " + std::to_string(e), {}};
            entry.fields["title"] = "Title " + std::to_string(e);
            entry.fields["subtitle"] = "Subtitle of entry " + std::to_string(e);
            entry.fields["width"] = "240px";
            // Entries 0, 3, 6 and so on are done, and the even ones have a badge, so neighbouring
            // rows take different values from the same template.
            entry.fields["done"] = e % 3 == 0 ? "1" : "0";
            entry.fields["badge"] = e % 2 == 0 ? "true" : "";
            entries.push_back(std::move(entry));
        }
        app->lists[name] = std::move(entries);
        app->path_states["App/List " + std::to_string(l) + "/entry 1"] = {"Hover"};
    }
    root->resolve_bases();
    root->resolve_links();
    app->app_states = {"Desktop"};
    return app;
}

// Counts the node itself and everything below it, so a leaf gives 1.
std::size_t count_nodes(const Tavrin::RenderNode& node)
{
    std::size_t count = 1;
    for (const auto& child : node.children)
        count += count_nodes(child);
    return count;
}

// Times building the whole tree from the layers, with no diff. Counting the nodes and destroying
// the tree also happen inside the loop, so they are part of the measured time.
void BM_BuildRenderTree(benchmark::State& state)
{
    const auto app = generated_app(static_cast<int>(state.range(0)));
    std::size_t nodes = 0;
    for (auto _ : state) {
        Tavrin::RenderNode tree = app->build_render_tree();
        nodes = count_nodes(tree);
        benchmark::DoNotOptimize(tree);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // The rate flag multiplies the nodes by the iterations and divides by the time, and the invert
    // flag turns that over into seconds per node. For example, 10000 nodes in 5 ms come out as 500
    // ns.
    state.counters["per_node"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    // The fit uses the nodes really built, not the requested number, which the rounding to whole
    // entries makes slightly different.
    state.SetComplexityN(static_cast<std::int64_t>(nodes));
}

// Complexity() without an argument lets the library choose the curve that fits best.
BENCHMARK(BM_BuildRenderTree)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

// Defines main(), which has to be outside the unnamed namespace.
BENCHMARK_MAIN();
