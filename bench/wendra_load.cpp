// Loading a generated definition tree (read, lex, parse, lower, finalize,
// resolve links) against nlohmann's ordered_json parse of the same records
// written as nested JSON objects, for two shapes: widgets grouped in one
// screen layer per file, and every widget a top-level layer (flat), which
// makes the top level wide. BM_LoadAgainstJson measures the engine (direct
// and record path) and the JSON parse side by side, alternating, and prints
// the ratios, the heap the trees take per input byte (each measured in a
// fresh process) and the teardown ratio. The stages of the record path are
// also timed one by one, from memory, and so is tearing the tree down.

#include "bench/bench_support.h"
#include "language/wattribute.h"
#include "language/wengine.h"
#include "language/wengine_p.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wloader.h"
#include "language/wlogger.h"
#include "language/wparser.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <new>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::median;

// Heap in use through operator new, for the probes below; the benchmarks
// run on one thread.
std::size_t heap_live = 0;
std::size_t heap_peak = 0;

void* counted(void* pointer) {
    if (!pointer) throw std::bad_alloc();
    heap_live += malloc_usable_size(pointer);
    heap_peak = std::max(heap_peak, heap_live);
    return pointer;
}

void uncounted(void* pointer) noexcept {
    if (!pointer) return;
    heap_live -= malloc_usable_size(pointer);
    std::free(pointer);
}

void* aligned(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (std::max<std::size_t>(size, 1) + align - 1) / align * align);
}

} // namespace

void* operator new(std::size_t size) { return counted(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new[](std::size_t size) { return counted(std::malloc(std::max<std::size_t>(size, 1))); }
void* operator new(std::size_t size, std::align_val_t alignment) { return counted(aligned(size, alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return counted(aligned(size, alignment)); }
void operator delete(void* pointer) noexcept { uncounted(pointer); }
void operator delete[](void* pointer) noexcept { uncounted(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { uncounted(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { uncounted(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { uncounted(pointer); }

namespace {

namespace fs = std::filesystem;

constexpr std::size_t megabyte = 1 << 20;
constexpr std::size_t file_bytes = 64 * 1024;

void quiet(const std::string&) {}

// One widget definition, indented below a screen layer when nested.
std::string widget(std::size_t n, bool nested) {
    const std::string id = std::to_string(n);
    const std::string lines[] = {
        "Widget" + id + " << Box:",
        "    Fill: #3366" + std::to_string(10 + n % 90),
        "        @Hover: #4477aa",
        "    Text: \"Widget " + id + "\"",
        "    Width: " + std::to_string(100 + n % 400),
        "    Opacity: 0.75",
        "    Visible: true",
        "    Margins.",
        "        (Left, Right): 8",
        "        Top: 4",
        "    Corner Radii.(Top, Bottom) (Left, Right): 6",
        "    Color: Theme/Text @Disabled: Theme/Muted",
        "    @Pressed:",
        "        Fill: Theme/Accent",
        "        Label/Size: 13",
        "    Label:",
        "        Text: \"Label " + id + "\"",
        "        Size: 12.5",
        "        Color: Theme/Text",
    };
    std::string text;
    for (const auto& line : lines) text.append(nested ? "    " : "").append(line).append(1, '\n');
    return text;
}

const char* const prelude =
    "Theme:\n"
    "    Accent: #336699\n"
    "    Text: #202020\n"
    "    Muted: #808080\n"
    "Box:\n"
    "    Fill: #ffffff\n"
    "    Border: 1\n"
    "    Shadow: Theme/Muted\n"
    "    Label:\n"
    "        Font: \"Sans\"\n";

// The records of widget(n) as nested JSON objects of named attributes: a
// value with states becomes an object with "value", a link {"link": path},
// a base "<<", alternatives written out.
std::string json_widget(std::size_t n) {
    const std::string id = std::to_string(n);
    return "\"Widget" + id + "\":{\"<<\":\"Box\",\"Fill\":{\"value\":\"#3366" + std::to_string(10 + n % 90) +
           "\",\"Hover\":\"#4477aa\",\"Pressed\":{\"link\":\"Theme/Accent\"}},\"Text\":\"Widget " + id +
           "\",\"Width\":" + std::to_string(100 + n % 400) +
           ",\"Opacity\":0.75,\"Visible\":true,\"Margins\":{\"Left\":8,\"Right\":8,\"Top\":4},"
           "\"Corner Radii\":{\"Top Left\":6,\"Top Right\":6,\"Bottom Left\":6,\"Bottom Right\":6},"
           "\"Color\":{\"link\":\"Theme/Text\",\"Disabled\":{\"link\":\"Theme/Muted\"}},"
           "\"Label\":{\"Text\":\"Label " + id + "\",\"Size\":{\"value\":12.5,\"Pressed\":13},"
           "\"Color\":{\"link\":\"Theme/Text\"}}}";
}

const char* const json_prelude =
    "{\"Theme\":{\"Accent\":\"#336699\",\"Text\":\"#202020\",\"Muted\":\"#808080\"},"
    "\"Box\":{\"Fill\":\"#ffffff\",\"Border\":1,\"Shadow\":{\"link\":\"Theme/Muted\"},\"Label\":{\"Font\":\"Sans\"}}";

// A directory of .wdr files holding about the given number of bytes. Nested,
// each file holds one screen layer with its widgets; flat, the widgets are
// all top-level layers.
class DefinitionTree {
public:
    DefinitionTree(std::size_t bytes, bool nested)
        : root_(fs::temp_directory_path() /
                ("wendra-bench-" + std::to_string(getpid()) + "-" + std::to_string(bytes) + (nested ? "n" : "f"))) {
        fs::create_directories(root_ / "odd");
        fs::create_directories(root_ / "even");
        std::string contents = prelude;
        flush(contents, "base.wdr");
        json_ = json_prelude;
        std::size_t widgets = 0;
        std::size_t files = 0;
        // The JSON groups the widgets of a file in one screen object for both
        // shapes: a wide ordered_json object is quadratic to build.
        bool screen_open = false;
        while (bytes_ < bytes) {
            if (nested && contents.empty()) contents = "Screen" + std::to_string(files) + ":\n";
            json_ += screen_open ? "," : ",\"Screen" + std::to_string(files) + "\":{";
            screen_open = true;
            json_ += json_widget(widgets);
            contents += widget(widgets++, nested);
            if (contents.size() >= file_bytes) {
                flush(contents, files++);
                json_ += "}";
                screen_open = false;
            }
        }
        if (!contents.empty()) flush(contents, files);
        if (screen_open) json_ += "}";
        json_ += "}";
    }
    ~DefinitionTree() {
        std::error_code error;
        if (!kept_) fs::remove_all(root_, error);
    }
    // Leaves the files behind, for profiling one load from outside.
    void keep() { kept_ = true; }
    DefinitionTree(const DefinitionTree&) = delete;
    DefinitionTree& operator=(const DefinitionTree&) = delete;

    std::string path() const { return root_.string(); }
    std::size_t bytes() const { return bytes_; }
    const std::vector<std::string>& sources() const { return sources_; }
    const std::string& json() const { return json_; }

private:
    void flush(std::string& contents, std::size_t index) {
        flush(contents, std::string(index % 2 ? "odd/" : "even/") + "part" + std::to_string(1000 + index) + ".wdr");
    }
    void flush(std::string& contents, const std::string& name) {
        std::ofstream(root_ / name, std::ios::binary) << contents;
        bytes_ += contents.size();
        sources_.push_back(std::move(contents));
        contents.clear();
    }

    fs::path root_;
    bool kept_ = false;
    std::size_t bytes_ = 0;
    std::vector<std::string> sources_;
    std::string json_;
};

// Every benchmark below takes range(0) megabytes and, but for the JSON peer,
// range(1): 1 for screens holding the widgets (grouped), 0 for flat.
DefinitionTree make_tree(const benchmark::State& state) {
    return DefinitionTree(static_cast<std::size_t>(state.range(0)) * megabyte, state.range(1) != 0);
}

void report_bytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

std::vector<std::vector<Wendra::WToken>> lex_all(const std::vector<std::string>& sources) {
    std::vector<std::vector<Wendra::WToken>> tokens;
    tokens.reserve(sources.size());
    for (const auto& source : sources) tokens.push_back(Wendra::WLexer(source).build_tokens());
    return tokens;
}

std::vector<Wendra::WLayerNode> parse_all(const std::vector<std::string>& sources) {
    std::vector<Wendra::WLayerNode> trees;
    trees.reserve(sources.size());
    for (auto& tokens : lex_all(sources)) trees.push_back(Wendra::WParser(std::move(tokens)).parse_file());
    return trees;
}

// What the engine does after lowering: inheritance, then links.
void link_tree(Wendra::WLayer& root) {
    root.resolve_bases();
    for (Wendra::WLayer* child : root.children()) child->finalize();
    root.resolve_links();
}

// The whole load from disk: read, lex, parse, lower, finalize, resolve links.
void BM_WendraLoad(benchmark::State& state) {
    Wendra::set_log_function(&quiet);
    const DefinitionTree tree = make_tree(state);
    for (auto _ : state) {
        auto* engine = new Wendra::WEngine;
        engine->load_files(tree.path(), "");
        engine->resolve_links();
        benchmark::DoNotOptimize(engine->root());
        state.PauseTiming();
        delete engine;
        state.ResumeTiming();
    }
    report_bytes(state, tree.bytes());
    Wendra::set_log_function(nullptr);
}

void BM_WendraLex(benchmark::State& state) {
    const DefinitionTree tree = make_tree(state);
    for (auto _ : state) {
        for (const auto& source : tree.sources()) {
            Wendra::WLexer lexer(source);
            benchmark::DoNotOptimize(lexer.build_tokens());
        }
    }
    report_bytes(state, tree.bytes());
}

void BM_WendraParse(benchmark::State& state) {
    const DefinitionTree tree = make_tree(state);
    const auto tokens = lex_all(tree.sources());
    for (auto _ : state) {
        state.PauseTiming();
        auto copies = tokens;
        state.ResumeTiming();
        for (auto& list : copies) {
            Wendra::WParser parser(std::move(list));
            benchmark::DoNotOptimize(parser.parse_file());
        }
    }
    report_bytes(state, tree.bytes());
}

// Lowering parsed trees into layer objects and attributes.
void BM_WendraLower(benchmark::State& state) {
    const DefinitionTree tree = make_tree(state);
    const auto trees = parse_all(tree.sources());
    for (auto _ : state) {
        auto* root = new Wendra::WLayer;
        Wendra::WLoader loader(root);
        for (const auto& parsed : trees) loader.lower(parsed);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
    report_bytes(state, tree.bytes());
}

// Resolving bases, finalizing and resolving links of a lowered tree.
void BM_WendraLink(benchmark::State& state) {
    Wendra::set_log_function(&quiet);
    const DefinitionTree tree = make_tree(state);
    const auto trees = parse_all(tree.sources());
    for (auto _ : state) {
        state.PauseTiming();
        auto* root = new Wendra::WLayer;
        Wendra::WLoader loader(root);
        for (const auto& parsed : trees) loader.lower(parsed);
        state.ResumeTiming();
        link_tree(*root);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
    report_bytes(state, tree.bytes());
    Wendra::set_log_function(nullptr);
}

// Tearing a loaded tree down.
void BM_WendraDestroy(benchmark::State& state) {
    Wendra::set_log_function(&quiet);
    const DefinitionTree tree = make_tree(state);
    for (auto _ : state) {
        state.PauseTiming();
        auto* engine = new Wendra::WEngine;
        engine->load_files(tree.path(), "");
        engine->resolve_links();
        state.ResumeTiming();
        delete engine;
    }
    report_bytes(state, tree.bytes());
    Wendra::set_log_function(nullptr);
}

// Tearing down a tree in which range(0) attributes link one target.
void BM_WendraManyDependents(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* root = new Wendra::WLayer;
        Wendra::wMake<Wendra::WAttribute>(Wendra::wMake<Wendra::WLayer>(root, "Theme"), "Text")->set_value("#ff202020");
        // Linked by path and resolved, as loading does: linking to the
        // attribute itself fires the link-change signal of every earlier
        // dependent each time.
        for (std::size_t i = 0; i < count; ++i)
            Wendra::wMake<Wendra::WAttribute>(Wendra::wMake<Wendra::WLayer>(root, "W" + std::to_string(i)), "Color")
                ->create_link(std::string("Theme/Text"));
        root->resolve_links();
        state.ResumeTiming();
        delete root;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(count));
}

// The JSON peer alone, on the records of the grouped tree.
void BM_JsonParse(benchmark::State& state) {
    const std::string text = DefinitionTree(static_cast<std::size_t>(state.range(0)) * megabyte, true).json();
    for (auto _ : state) {
        auto* document = new nlohmann::ordered_json(nlohmann::ordered_json::parse(text));
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        delete document;
        state.ResumeTiming();
    }
    report_bytes(state, text.size());
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Load and teardown times of one way of loading, one entry per round.
struct Timings {
    std::vector<double> load;
    std::vector<double> teardown;
};

void time_engine(const DefinitionTree& tree, bool record, Timings& out) {
    Wendra::detail::set_record_loading(record);
    const auto start = Clock::now();
    auto* engine = new Wendra::WEngine;
    engine->load_files(tree.path(), "");
    engine->resolve_links();
    benchmark::DoNotOptimize(engine->root());
    out.load.push_back(seconds_since(start));
    const auto teardown = Clock::now();
    delete engine;
    out.teardown.push_back(seconds_since(teardown));
    Wendra::detail::set_record_loading(false);
}

void time_json(const std::string& text, Timings& out) {
    const auto start = Clock::now();
    auto* document = new nlohmann::ordered_json(nlohmann::ordered_json::parse(text));
    benchmark::DoNotOptimize(document);
    out.load.push_back(seconds_since(start));
    const auto teardown = Clock::now();
    delete document;
    out.teardown.push_back(seconds_since(teardown));
}

// Heap that a tree takes and the peak while it is made, per input byte,
// measured in a fresh process ("--heap-probe", see main) so that no pool or
// cache of an earlier round is reused.
std::pair<double, double> heap_probe(const std::string& kind, const std::string& path, std::size_t bytes) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    const std::string command = "'" + self + "' --heap-probe " + kind + " '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    double tree = 0;
    double peak = 0;
    if (pipe) {
        if (std::fscanf(pipe, "%lf %lf", &tree, &peak) != 2) tree = peak = 0;
        pclose(pipe);
    }
    return {tree / static_cast<double>(bytes), peak / static_cast<double>(bytes)};
}

// Prints "tree-bytes peak-bytes" of one load: wdr (direct), record (record
// path) or json, the latter from a file.
int run_heap_probe(const std::string& kind, const std::string& path) {
    Wendra::set_log_function(&quiet);
    std::string json;
    if (kind == "json") {
        std::ifstream in(path, std::ios::binary);
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Wendra::detail::set_record_loading(kind == "record");
    const std::size_t before = heap_live;
    heap_peak = heap_live;
    std::size_t tree = 0;
    if (kind == "json") {
        auto* document = new nlohmann::ordered_json(nlohmann::ordered_json::parse(json));
        tree = heap_live - before;
        benchmark::DoNotOptimize(document);
    } else {
        auto* engine = new Wendra::WEngine;
        engine->load_files(path, "");
        engine->resolve_links();
        tree = heap_live - before;
        benchmark::DoNotOptimize(engine);
        delete engine;
    }
    std::printf("%zu %zu\n", tree, heap_peak - before);
    return 0;
}

// The goal figures in one run: the engine's bytes per second against the
// JSON parse's (direct path, and the record path as it was before), heap per
// input byte and teardown against the JSON tree's. Rounds alternate the
// three; each figure is the median of its rounds.
void BM_LoadAgainstJson(benchmark::State& state) {
    Wendra::set_log_function(&quiet);
    const DefinitionTree tree = make_tree(state);
    const std::string& json = tree.json();
    const int rounds = state.range(0) >= 10 ? 5 : 15;
    Timings direct, record, peer;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            time_json(json, peer);
            time_engine(tree, false, direct);
            time_engine(tree, true, record);
        }
    }
    const double wdr_bytes = static_cast<double>(tree.bytes());
    const double json_bytes = static_cast<double>(json.size());
    const double json_speed = json_bytes / median(peer.load);
    const double direct_speed = wdr_bytes / median(direct.load);
    const double record_speed = wdr_bytes / median(record.load);
    state.counters["json_MBps"] = json_speed / 1e6;
    state.counters["load_MBps"] = direct_speed / 1e6;
    state.counters["record_MBps"] = record_speed / 1e6;
    state.counters["speed_ratio"] = direct_speed / json_speed;
    state.counters["record_speed_ratio"] = record_speed / json_speed;
    state.counters["teardown_ratio"] = median(direct.teardown) / median(peer.teardown);
    state.counters["record_teardown_ratio"] = median(record.teardown) / median(peer.teardown);

    const fs::path json_file = tree.path() + ".json";
    std::ofstream(json_file, std::ios::binary) << json;
    const auto [direct_heap, direct_peak] = heap_probe("wdr", tree.path(), tree.bytes());
    const auto [record_heap, record_peak] = heap_probe("record", tree.path(), tree.bytes());
    const auto [json_heap, json_peak] = heap_probe("json", json_file.string(), json.size());
    std::error_code error;
    fs::remove(json_file, error);
    state.counters["heap_B_per_B"] = direct_heap;
    state.counters["peak_B_per_B"] = direct_peak;
    state.counters["record_heap_B_per_B"] = record_heap;
    state.counters["record_peak_B_per_B"] = record_peak;
    state.counters["json_heap_B_per_B"] = json_heap;
    state.counters["json_peak_B_per_B"] = json_peak;
    Wendra::set_log_function(nullptr);
}

// Both shapes at about 1 MB and 10 MB.
void shapes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"MB", "grouped"})->Args({1, 1})->Args({10, 1})->Args({1, 0})->Args({10, 0});
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadAgainstJson)->Apply(shapes)->Iterations(1);
BENCHMARK(BM_WendraLoad)->Apply(shapes);
BENCHMARK(BM_WendraLex)->Apply(shapes);
BENCHMARK(BM_WendraParse)->Apply(shapes);
BENCHMARK(BM_WendraLower)->Apply(shapes);
BENCHMARK(BM_WendraLink)->Apply(shapes);
BENCHMARK(BM_WendraDestroy)->Apply(shapes);
BENCHMARK(BM_WendraManyDependents)->Arg(45000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->ArgName("MB")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--heap-probe") == 0) return run_heap_probe(argv[2], argv[3]);
    // "--write-tree MB grouped": writes one definition tree and, beside it
    // (".json"), its JSON peer, and prints the tree's directory.
    if (argc == 4 && std::strcmp(argv[1], "--write-tree") == 0) {
        DefinitionTree tree(std::strtoul(argv[2], nullptr, 10) * megabyte, std::strcmp(argv[3], "0") != 0);
        tree.keep();
        std::ofstream(tree.path() + ".json", std::ios::binary) << tree.json();
        std::printf("%s\n", tree.path().c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
