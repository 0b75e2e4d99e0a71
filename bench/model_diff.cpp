// Differ and JSON cost: on generated render trees directly, and through TApp renders over
// generated definitions (tree building included, as every render pays it).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/tapp.h"
#include "model/tpatch.h"

using namespace Tavrin;

namespace {

// ---- Render trees built directly ----

RenderNode leaf(const std::string& parent, int i)
{
    // Fills in one text leaf by hand. The path is the parent's path plus the name, so a leaf in
    // the first panel with i = 3 gets "App/P0/I3".
    RenderNode n;
    n.kind = NodeKind::Text;
    n.name = "I" + std::to_string(i);
    n.path = parent + "/" + n.name;
    n.text = "item " + std::to_string(i);
    n.style.text_color = "#e3e3e3";
    n.style.font_size = 14;
    return n;
}

// About `nodes` nodes: panels of ten leaves below one root.
RenderNode generated_tree(int nodes)
{
    RenderNode root;
    root.name = root.path = "App";
    // A panel and its ten leaves make 11 nodes, and the loop stops at the first panel start at or
    // past `nodes`. For 1000 that is 91 panels, so 91 * 11 + 1 = 1002 nodes with the root.
    for (int p = 0; p * 11 < nodes; ++p) {
        RenderNode panel;
        panel.name = "P" + std::to_string(p);
        panel.path = root.path + "/" + panel.name;
        panel.style.fill = "#36393f";
        for (int i = 0; i < 10; ++i)
            panel.children.push_back(leaf(panel.path, i));
        root.children.push_back(std::move(panel));
    }
    return root;
}

// The extra row takes index -1 and so the name "I-1". The other rows keep the same names and paths
// in both variants, and the two trees differ by one inserted child at the front.
RenderNode row_list(int rows, bool prepended)
{
    RenderNode root;
    root.name = root.path = "App";
    RenderNode list;
    list.name = "Rows";
    list.path = "App/Rows";
    if (prepended)
        list.children.push_back(leaf(list.path, -1));
    for (int i = 0; i < rows; ++i)
        list.children.push_back(leaf(list.path, i));
    root.children.push_back(std::move(list));
    return root;
}

// Times the diff of a generated tree against a changed copy. `change` runs once, before the loop,
// so copying and editing stay out of the timing and the iterations all diff the same two trees.
// The patch count reported is that of the last iteration.
template <class Change>
void run_diff(benchmark::State& state, Change change)
{
    const RenderNode old_tree = generated_tree(static_cast<int>(state.range(0)));
    RenderNode new_tree = old_tree;
    change(new_tree);
    std::size_t patches = 0;
    for (auto _ : state) {
        auto list = diff_render_trees(&old_tree, new_tree);
        patches = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["patches"] = static_cast<double>(patches);
    state.SetComplexityN(state.range(0));
}

void Diff_NoChange(benchmark::State& state)
{
    run_diff(state, [](RenderNode&) {});
}

// Changes the last leaf of the last panel, so a diff that walks in order meets the difference at
// the very end.
void Diff_OneLeaf(benchmark::State& state)
{
    run_diff(state, [](RenderNode& t) { t.children.back().children.back().text = "changed"; });
}

// Sets both colours on the node and then on its whole subtree. The new values differ from those
// the generated tree uses, so panels differ in their fill and leaves in their text colour.
void change_every_node(RenderNode& n)
{
    n.style.fill = "#ffffff";
    n.style.text_color = "#101010";
    for (RenderNode& child : n.children)
        change_every_node(child);
}

void Diff_EveryNode(benchmark::State& state)
{
    run_diff(state, change_every_node);
}

// Builds its own pair of trees instead of using run_diff, because the change here is one more
// child and not an edit in a copy. N is the number of old rows.
void Diff_PrependRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const RenderNode old_tree = row_list(rows, false);
    const RenderNode new_tree = row_list(rows, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(diff_render_trees(&old_tree, new_tree));
    state.SetComplexityN(rows);
}

// Handing the string's data to DoNotOptimize keeps the serialising from being dropped as unused
// work.
void Json_Tree(benchmark::State& state)
{
    const RenderNode tree = generated_tree(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string json = render_tree_to_json(tree);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(state.range(0));
}

// A multiplier of 10 over this range gives the sizes 1000, 10000 and 100000. The fits are against
// N, except for the prepended row, which is fitted against N log N.
BENCHMARK(Diff_NoChange)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(Diff_OneLeaf)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(Diff_EveryNode)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);
BENCHMARK(Diff_PrependRow)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oNLogN);
BENCHMARK(Json_Tree)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// ---- Full renders through TApp over generated definitions ----

namespace fs = std::filesystem;

// Creates the missing parent directories first, since a stream does not make them. The temporary
// stream closes at the end of its statement, so the text is on disk before the caller goes on to
// load it.
void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Definitions for about `nodes` nodes (panels of ten texts) and a list of rows, two themes.
fs::path generated_definitions(int nodes)
{
    // The directory name depends on the node count alone, so what an earlier run left there is
    // removed first. Two fixtures with the same count would share the directory and must not be
    // alive together.
    const fs::path dir = fs::temp_directory_path() / ("tavrin_bench_diff_" + std::to_string(nodes));
    fs::remove_all(dir);
    write(dir / "themes/dark.json", R"({"Dark": {"Foreground": "#e3e3e3", "Primary": "#36393f"}})");
    write(dir / "themes/light.json", R"({"Light": {"Foreground": "#101010", "Primary": "#fafafa"}})");
    write(dir / "styles/widgets/kinds.wdr", "Box\nText\nButton\n");
    write(dir / "styles/mounts/theme.wdr", "Theme:\n    Foreground: \"#e3e3e3\"\n    Primary: \"#36393f\"\n");
    // The list comes before the panels and stays empty unless a fixture asks for rows. The field
    // name in the caption's Bind must match the one that rows() fills in.
    std::string app = "App:\n"
                      "    Rows << Tavrin/Box:\n"
                      "        Bind: \"List:items\"\n"
                      "        Row << Tavrin/Button:\n"
                      "            Caption << Tavrin/Text:\n"
                      "                Bind: \"Field:title\"\n";
    // Indentation carries the nesting here: panels at 4 spaces, their texts at 8, attributes of
    // the texts at 12. With `nodes` at 0 the loop adds no panel, which leaves just the list for
    // the prepend benchmark.
    for (int p = 0; p * 11 < nodes; ++p) {
        app += "    P" + std::to_string(p) + " << Tavrin/Box:\n        Fill: Theme/Primary\n";
        for (int i = 0; i < 10; ++i)
            app += "        I" + std::to_string(i) +
                   " << Tavrin/Text:\n            Text: \"item\"\n            Text Color: Theme/Foreground\n";
    }
    write(dir / "styles/mounts/app.wdr", app);
    return dir;
}

// Entry names depend on the index alone, so "r0" names the same row with or without the new entry
// in front.
std::vector<ListEntry> rows(int count, bool prepended)
{
    std::vector<ListEntry> out;
    if (prepended)
        out.push_back({"new", {{"title", "new row"}}});
    for (int i = 0; i < count; ++i)
        out.push_back({"r" + std::to_string(i), {{"title", "row " + std::to_string(i)}}});
    return out;
}

// Generates the definitions, loads them and renders once, so that a benchmark starts with a
// previous tree to diff against. A failed load does not throw: it leaves `ok` false, and the
// callers check that before they measure. The destructor deletes the generated directory.
struct Fixture {
    explicit Fixture(int nodes, int list_rows = 0)
    {
        dir = generated_definitions(nodes);
        ok = app.init((dir / "themes").string(), (dir / "styles").string(), "Dark", {});
        app.root_layer = "App";
        app.set_list("items", rows(list_rows, false));
        app.render_patches();
    }
    ~Fixture() { fs::remove_all(dir); }

    fs::path dir;
    bool ok = false;
    TApp app;
};

// The fixture has already rendered and nothing is altered in between, so this is the price of a
// render that finds nothing to do.
void Render_NoChange(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    if (!f.ok)
        return state.SkipWithError("definitions did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.app.render_patches());
    state.SetComplexityN(state.range(0));
}

// The override alternates between "a" and "b", starting with "a", so that each timed render has a
// real change. Writing the same text again would measure the unchanged case instead.
void Render_OneLeaf(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    if (!f.ok)
        return state.SkipWithError("definitions did not load");
    bool flip = false;
    std::size_t patches = 0;
    for (auto _ : state) {
        f.app.text_overrides["App/P0/I0"] = (flip = !flip) ? "a" : "b";
        patches = f.app.render_patches().size();
    }
    state.counters["patches"] = static_cast<double>(patches);
    state.SetComplexityN(state.range(0));
}

// The fixture starts on Dark and the first flip picks Light, so every iteration really switches.
// Both colours the definitions link to differ between the two themes.
void Render_ThemeSwitch(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    if (!f.ok)
        return state.SkipWithError("definitions did not load");
    bool flip = false;
    std::size_t patches = 0;
    for (auto _ : state) {
        f.app.set_active_theme((flip = !flip) ? "Light" : "Dark");
        patches = f.app.render_patches().size();
    }
    state.counters["patches"] = static_cast<double>(patches);
    state.SetComplexityN(state.range(0));
}

// With the timer paused, the list goes back to its plain rows and is rendered, and the longer list
// is built. The timed part is then handing over that list and rendering. Without the reset, the
// second iteration would find the new row already there.
void Render_PrependRow(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Fixture f(0, count);
    if (!f.ok)
        return state.SkipWithError("definitions did not load");
    std::size_t patches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.app.set_list("items", rows(count, false));
        f.app.render_patches();
        std::vector<ListEntry> prepended = rows(count, true);
        state.ResumeTiming();
        f.app.set_list("items", std::move(prepended));
        patches = f.app.render_patches().size();
    }
    state.counters["patches"] = static_cast<double>(patches);
    state.SetComplexityN(count);
}

// Measures producing the JSON text of the app's tree, with no state changed between iterations.
void Render_TreeJson(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    if (!f.ok)
        return state.SkipWithError("definitions did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.app.render_tree_json());
    state.SetComplexityN(state.range(0));
}

// The argument is a node count, except for the prepended row, where it is the number of rows in
// the list.
BENCHMARK(Render_NoChange)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_OneLeaf)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_ThemeSwitch)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_PrependRow)->RangeMultiplier(10)->Range(1000, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Render_TreeJson)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main(), so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
