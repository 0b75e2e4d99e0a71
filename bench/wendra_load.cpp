// Loading a generated definition tree (read, lex, parse, lower, finalize,
// resolve links) against nlohmann's parse of a JSON document of the same size,
// for two shapes: widgets grouped in one screen layer per file, and every
// widget a top-level layer (flat), which makes the top level wide. The stages
// are also timed one by one, from memory, and so is tearing the tree down.

#include "language/wattribute.h"
#include "language/wengine.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wloader.h"
#include "language/wlogger.h"
#include "language/wparser.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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
        std::size_t widgets = 0;
        std::size_t files = 0;
        while (bytes_ < bytes) {
            if (nested && contents.empty()) contents = "Screen" + std::to_string(files) + ":\n";
            contents += widget(widgets++, nested);
            if (contents.size() >= file_bytes) flush(contents, files++);
        }
        if (!contents.empty()) flush(contents, files);
    }
    ~DefinitionTree() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    DefinitionTree(const DefinitionTree&) = delete;
    DefinitionTree& operator=(const DefinitionTree&) = delete;

    std::string path() const { return root_.string(); }
    std::size_t bytes() const { return bytes_; }
    const std::vector<std::string>& sources() const { return sources_; }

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
    std::size_t bytes_ = 0;
    std::vector<std::string> sources_;
};

// The same kind of records as JSON, to about the given number of bytes.
std::string json_document(std::size_t bytes) {
    std::string text = "{\"Theme\":{\"Accent\":\"#336699\",\"Text\":\"#202020\",\"Muted\":\"#808080\"},\"widgets\":[";
    for (std::size_t n = 0; text.size() < bytes; ++n) {
        const std::string id = std::to_string(n);
        if (n) text += ",";
        text += "{\"name\":\"Widget" + id + "\",\"base\":\"Box\",\"Fill\":{\"value\":\"#336699\",\"Hover\":\"#4477aa\","
                "\"Pressed\":{\"link\":\"Theme/Accent\"}},\"Text\":\"Widget " + id + "\",\"Width\":" +
                std::to_string(100 + n % 400) + ",\"Opacity\":0.75,\"Visible\":true,"
                "\"Margins\":{\"Left\":8,\"Right\":8,\"Top\":4},"
                "\"Corner Radii\":{\"Top Left\":6,\"Top Right\":6,\"Bottom Left\":6,\"Bottom Right\":6},"
                "\"Color\":{\"link\":\"Theme/Text\",\"Disabled\":{\"link\":\"Theme/Muted\"}},"
                "\"Label\":{\"Text\":\"Label " + id + "\",\"Size\":{\"value\":12.5,\"Pressed\":13},"
                "\"Color\":{\"link\":\"Theme/Text\"}}}";
    }
    return text + "]}";
}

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

void BM_JsonParse(benchmark::State& state) {
    const std::string text = json_document(static_cast<std::size_t>(state.range(0)) * megabyte);
    for (auto _ : state) {
        auto* document = new nlohmann::json(nlohmann::json::parse(text));
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        delete document;
        state.ResumeTiming();
    }
    report_bytes(state, text.size());
}

// Both shapes at about 1 MB and 10 MB.
void shapes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"MB", "grouped"})->Args({1, 1})->Args({10, 1})->Args({1, 0})->Args({10, 0});
    bench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_WendraLoad)->Apply(shapes);
BENCHMARK(BM_WendraLex)->Apply(shapes);
BENCHMARK(BM_WendraParse)->Apply(shapes);
BENCHMARK(BM_WendraLower)->Apply(shapes);
BENCHMARK(BM_WendraLink)->Apply(shapes);
BENCHMARK(BM_WendraDestroy)->Apply(shapes);
BENCHMARK(BM_WendraManyDependents)->Arg(45000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->ArgName("MB")->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
