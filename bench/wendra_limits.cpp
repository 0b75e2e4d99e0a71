// Linearity of loading in the shapes that large or hostile definition files
// take: many states on one attribute, long base and link chains, long paths,
// deep indentation and error floods. Each benchmark loads a small input and
// one ten times its size, alternating, and reports the median time of the
// large one over the median of the small one ("time_ratio") next to the ratio
// of their sizes ("size_ratio"): linear loading keeps the two close.

#include "bench/bench_support.h"
#include "language/wengine.h"
#include "language/wlayer.h"
#include "language/wlogger.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::median;

namespace fs = std::filesystem;

void quiet(std::string_view) {}

// A directory holding one generated definition file.
class SourceDir {
public:
    SourceDir(const std::string& name, const std::string& contents)
        : root_(fs::temp_directory_path() / ("wendra-limits-" + std::to_string(getpid()) + "-" + name)) {
        fs::create_directories(root_);
        std::ofstream(root_ / "source.wdr", std::ios::binary) << contents;
    }
    ~SourceDir() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    SourceDir(const SourceDir&) = delete;
    SourceDir& operator=(const SourceDir&) = delete;

    std::string path() const { return root_.string(); }

private:
    fs::path root_;
};

// Processor time of this process: the machine is shared, and wall time
// would count the others.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Load, resolve links and tear down, as an application start does.
double load_seconds(const SourceDir& dir) {
    const double start = cpu_seconds();
    {
        Wendra::WEngine engine;
        engine.load_files(dir.path(), "");
        engine.resolve_links();
        benchmark::DoNotOptimize(engine.root());
    }
    return cpu_seconds() - start;
}

// Runs the small and the large input alternately, once each per iteration.
void compare(benchmark::State& state, const std::function<std::string(std::size_t)>& make, std::size_t small) {
    Wendra::set_log_function(&quiet);
    const std::string small_text = make(small);
    const std::string large_text = make(10 * small);
    const SourceDir small_dir(std::to_string(small) + "s", small_text);
    const SourceDir large_dir(std::to_string(small) + "l", large_text);
    std::vector<double> small_times;
    std::vector<double> large_times;
    for (auto _ : state) {
        small_times.push_back(load_seconds(small_dir));
        large_times.push_back(load_seconds(large_dir));
    }
    state.counters["size_ratio"] = static_cast<double>(large_text.size()) / static_cast<double>(small_text.size());
    state.counters["time_ratio"] = median(large_times) / median(small_times);
    state.counters["small_ms"] = 1000 * median(small_times);
    Wendra::set_log_function(nullptr);
}

std::string numbered(const char* prefix, std::size_t i) { return prefix + std::to_string(i); }

// References for the same counts of objects in plain shapes: n top-level
// layers with one attribute each, and one layer with n attributes. Their
// ratios show what memory and caches alone add at the larger size.
std::string wide_layers(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += numbered("L", i) + ":\n  X: " + std::to_string(i) + "\n";
    return text;
}

std::string many_attributes(std::size_t n) {
    std::string text = "A:\n";
    for (std::size_t i = 0; i < n; ++i) text += "  " + numbered("x", i) + ": " + std::to_string(i) + "\n";
    return text;
}

// One attribute with n states written below it.
std::string indented_states(std::size_t n) {
    std::string text = "A:\n  X: 1\n";
    for (std::size_t i = 0; i < n; ++i) text += "    @" + numbered("s", i) + ": " + std::to_string(i) + "\n";
    return text;
}

// One attribute with n state-sets for it.
std::string state_sets(std::size_t n) {
    std::string text = "A:\n  X: 1\n";
    for (std::size_t i = 0; i < n; ++i) text += "  @" + numbered("s", i) + ":\n    X: " + std::to_string(i) + "\n";
    return text;
}

// A0 << A1 << ... (forward) or A(n) << ... << A0 (reversed), X at the end.
std::string base_chain(std::size_t n, bool reversed) {
    std::string text = reversed ? "A0:\n  X: 1\n    @Hover: 2\n" : "";
    for (std::size_t i = 0; i < n; ++i)
        text += reversed ? numbered("A", i + 1) + " << " + numbered("A", i) + "\n"
                         : numbered("A", i) + " << " + numbered("A", i + 1) + "\n";
    return reversed ? text : text + numbered("A", n) + ":\n  X: 1\n    @Hover: 2\n";
}

// a0: a1, a1: a2, ... (forward) or a1: a0, a2: a1, ... (reversed).
std::string link_chain(std::size_t n, bool reversed) {
    std::string text = reversed ? "a0: 1\n" : "";
    for (std::size_t i = 0; i < n; ++i)
        text += reversed ? numbered("a", i + 1) + ": " + numbered("a", i) + "\n"
                         : numbered("a", i) + ": " + numbered("a", i + 1) + "\n";
    return reversed ? text : text + numbered("a", n) + ": 1\n";
}

// A chain of n links and n attributes linked to its start: tearing the tree
// down breaks every one of those links.
std::string chain_dependents(std::size_t n) {
    std::string text = link_chain(n, false);
    for (std::size_t i = 0; i < n; ++i) text += numbered("d", i) + ": a0\n";
    return text;
}

// n declarations whose paths are 250 names long, under distinct top layers.
std::string long_paths(std::size_t n) {
    std::string path;
    for (int i = 0; i < 248; ++i) path += "a/";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += numbered("T", i) + "/" + path + "x: " + std::to_string(i) + "\n";
    return text;
}

// One line "App/a/a/.../b: 1" of n names: past the depth bound, refused.
std::string one_line_path(std::size_t n) {
    std::string text = "App/";
    for (std::size_t i = 0; i < n; ++i) text += "a/";
    return text + "b: 1\n";
}

// Layer definitions nested by indentation, one space per level: refused
// past the depth bound. The size grows with the square of the levels, so
// the large input has sqrt(10) times the levels of the small one.
std::string deep_indentation(std::size_t bytes) {
    std::string text;
    for (std::size_t level = 0; text.size() < bytes; ++level) text += std::string(level, ' ') + "L:\n";
    return text;
}

// A line of n "(": one parser error each, of which only the first are kept.
std::string paren_flood(std::size_t n) { return std::string(n, '('); }

void BM_ReferenceWideLayers(benchmark::State& state) { compare(state, wide_layers, 20000); }
void BM_ReferenceManyAttributes(benchmark::State& state) { compare(state, many_attributes, 20000); }
void BM_ManyIndentedStates(benchmark::State& state) { compare(state, indented_states, 20000); }
void BM_ManyStateSets(benchmark::State& state) { compare(state, state_sets, 20000); }
void BM_BaseChain(benchmark::State& state) {
    compare(state, [](std::size_t n) { return base_chain(n, false); }, 10000);
}
void BM_BaseChainReversed(benchmark::State& state) {
    compare(state, [](std::size_t n) { return base_chain(n, true); }, 10000);
}
void BM_LinkChain(benchmark::State& state) {
    compare(state, [](std::size_t n) { return link_chain(n, false); }, 10000);
}
void BM_LinkChainReversed(benchmark::State& state) {
    compare(state, [](std::size_t n) { return link_chain(n, true); }, 10000);
}
void BM_DependentsOfALongChain(benchmark::State& state) { compare(state, chain_dependents, 10000); }
void BM_LongPaths(benchmark::State& state) { compare(state, long_paths, 100); }
void BM_OneLinePathPastTheBound(benchmark::State& state) { compare(state, one_line_path, 2500); }
void BM_DeepIndentationPastTheBound(benchmark::State& state) { compare(state, deep_indentation, 500000); }
void BM_ParenFlood(benchmark::State& state) { compare(state, paren_flood, 500000); }

} // namespace

BENCHMARK(BM_ReferenceWideLayers)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceManyAttributes)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyIndentedStates)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyStateSets)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseChain)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaseChainReversed)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkChain)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkChainReversed)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DependentsOfALongChain)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongPaths)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLinePathPastTheBound)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepIndentationPastTheBound)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParenFlood)->Iterations(7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
