// The engine's direct path from bytes to tree against the record path (lexer,
// parser, WLoader): the fuzz corpora, the stock and test definitions and
// generated sources, valid and mutated, loaded both ways must give the same
// tree, the same log lines in order, the same unresolved links and the same
// typed reads under several state sets. WENDRA_DIFF_INPUTS sets how many
// generated sources are compared (default 2500, 120 under the sanitizers).

#include "language/wattribute.h"
#include "language/wdirect_p.h"
#include "language/wengine.h"
#include "language/wengine_p.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wloader.h"
#include "language/wparser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using TavrinTest::LogCapture;
using TavrinTest::TempDir;
using Wendra::WAttribute;
using Wendra::WLayer;
using Wendra::WObject;

// Each attribute in a dump is read once per list for each of three types, so 6 lists give 18
// reads. Besides the empty set and single states, the lists hold two states at once, a state given
// twice (A, B, A) and three together, so choosing among several matching state values is compared
// too.
const std::vector<Wendra::WStateNames> state_lists = {
    {}, {"Hover"}, {"Pressed", "Hover"}, {"Disabled"}, {"A", "B", "A"}, {"Narrow", "Mobile", "Selected"}};

// std::to_chars without a precision writes the shortest text that reads back as the same double.
// Two numbers that differ in the last bit therefore give different dumps, and -0 shows as "-0" and
// not as "0". The text has no terminator, so its end comes from result.ptr.
std::string number_text(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The cases follow the order of the alternatives in WValue, so reordering those means changing the
// numbers here. The quotes keep a stored string apart from other kinds: the text "true" prints
// with quotes, the bool true without.
std::string value_text(const Wendra::WValue& value) {
    switch (value.index()) {
    case 1: return number_text(std::get<double>(value));
    case 2: return std::get<bool>(value) ? "true" : "false";
    case 3: return "\"" + std::get<std::string>(value) + "\"";
    default: return "-";
    }
}

template <typename T>
std::string read_text(const WAttribute& attribute, const Wendra::WStateNames& states) {
    // A null pointer means the attribute yields no T under these states and prints as a bare dash.
    // A string holding a dash prints in quotes, so the two stay distinct.
    const T* value = attribute.as_if<T>(states);
    if (!value) return "-";
    if constexpr (std::is_same_v<T, std::string>) return "\"" + *value + "\"";
    else if constexpr (std::is_same_v<T, bool>) return *value ? "true" : "false";
    else return number_text(*value);
}

// Everything the tree shows: names, kinds, children versions, bases, links,
// stored values and the typed reads under each state list.
void dump(const WObject& object, std::size_t depth, std::string& out) {
    // Two spaces per level, one line per object, parent before children. With the indentation the
    // text fixes the nesting and the order of siblings, so comparing two strings compares two
    // whole trees.
    out.append(depth * 2, ' ');
    // The children version is part of the line, so two loads that end in the same tree but count
    // different changes to its children still differ.
    out += object.object_name() + " v" + std::to_string(object.children_version());
    if (const auto* layer = dynamic_cast<const WLayer*>(&object)) {
        out += " layer";
        if (!layer->base_path().empty()) out += " << " + layer->base_path();
        // The written base path and the layer it was bound to are shown separately. A base that
        // stayed unbound prints its path without the bracketed part.
        if (layer->base()) out += " [" + layer->base()->path() + "]";
        if (layer->finalized()) out += " final";
    } else if (const auto* attribute = dynamic_cast<const WAttribute*>(&object)) {
        // A link prints the path as written, then the target's full path if one was found, then
        // the cyclic mark. Two loads that bind the same text to different attributes are told
        // apart by the bracketed path.
        if (const Wendra::WLink* link = attribute->link()) {
            out += " -> " + link->path;
            if (link->target) out += " [" + link->target->path() + "]";
            if (link->cyclic) out += " cyclic";
        }
        out += " = " + value_text(attribute->value());
        for (const auto& states : state_lists) {
            out += " |" + read_text<double>(*attribute, states) + " " + read_text<bool>(*attribute, states) + " " +
                   read_text<std::string>(*attribute, states);
        }
    }
    // The line ends before the children are visited, so an attribute's per-state children follow
    // it one level deeper as lines of their own.
    out += '\n';
    for (const auto& child : object.children()) dump(*child, depth + 1, out);
}

// What one load leaves to compare: the dumped tree, the captured log lines in order, and one text
// line per unresolved link.
struct Outcome {
    std::string tree;
    std::vector<std::string> log;
    std::string unresolved;
};

// Loads a into the root and b into the namespace Tavrin, as the load fuzzer does.
Outcome load(const fs::path& directory, bool record) {
    Outcome outcome;
    // Stands outside the engine's scope so that it is still alive when the lines are fetched, and
    // so that anything logged while the engine is destroyed is captured as well.
    LogCapture capture;
    // The switch is global and not part of an engine, so it has to be set before the first file is
    // loaded and cleared again afterwards.
    Wendra::detail::set_record_loading(record);
    {
        Wendra::WEngine engine;
        engine.load_files((directory / "a").string(), "");
        engine.load_files((directory / "b").string(), "Tavrin");
        // Runs after both directories are in, so that links from one to the other can find their
        // targets. The dump and the list of unresolved links describe the state after this step.
        engine.resolve_links();
        dump(*engine.root(), 0, outcome.tree);
        for (const auto& link : engine.unresolved_links())
            outcome.unresolved += link.attribute_path + " " + link.link_path + (link.cyclic ? " cyclic\n" : "\n");
    }
    // Back to the direct path, which is the setting other tests in this program start from.
    Wendra::detail::set_record_loading(false);
    outcome.log = LogCapture::lines();
    return outcome;
}

// A scratch directory in memory when the system has one: the generated
// inputs write thousands of small files.
class Scratch {
public:
    Scratch() {
        const fs::path shm = "/dev/shm";
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        root_ = (fs::is_directory(shm) ? shm : fs::temp_directory_path()) /
                ("wendra-direct-" + std::to_string(::getpid()));
        fs::create_directories(root_);
    }
    ~Scratch() {
        // The error_code overload reports a failed removal instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Empties the directories a and b and returns the root.
    const fs::path& reset() {
        // Removal errors are ignored here, for instance when a and b do not exist yet on the first
        // call. Creating the directories afterwards does throw if it fails.
        std::error_code ignored;
        fs::remove_all(root_ / "a", ignored);
        fs::remove_all(root_ / "b", ignored);
        fs::create_directories(root_ / "a");
        fs::create_directories(root_ / "b");
        return root_;
    }

private:
    fs::path root_;
};

// Compares both ways on the files of one directory; counts the comparison.
class Differential : public ::testing::Test {
protected:
    void compare(const fs::path& directory, const std::string& what) {
        // Both loads read the same files on disk, one after the other, so nothing may change the
        // directory between them.
        const Outcome direct = load(directory, false);
        const Outcome record = load(directory, true);
        ++compared_;
        // The common case returns here. Otherwise the checks below print the parts that differ,
        // and failures_ grows by one however many of them fail.
        if (direct.tree == record.tree && direct.log == record.log && direct.unresolved == record.unresolved) return;
        ADD_FAILURE() << what << " loads differently";
        EXPECT_EQ(direct.tree, record.tree) << what;
        EXPECT_EQ(direct.log, record.log) << what;
        EXPECT_EQ(direct.unresolved, record.unresolved) << what;
        failures_ += 1;
    }

    // Splits an input into files as the load fuzzer does ("%%" lines), the
    // first byte of each picking its directory, and compares.
    void compare_input(std::string_view input, const std::string& what) {
        const fs::path& root = scratch_.reset();
        static const char* const folders[] = {"a", "a/sub", "a/_hidden", "b", "b/sub/deep", "b"};
        std::vector<std::string_view> files;
        // Takes at most seven pieces, so with the rest there are at most eight files. Separators
        // left in the last piece stay in it as text. The loop test runs before each push, and at
        // is set only if the size test passes.
        for (std::size_t at; files.size() + 1 < 8 && (at = input.find("%%\n")) != std::string_view::npos;) {
            files.push_back(input.substr(0, at));
            input.remove_prefix(at + 3);
        }
        // The remainder is added even when empty, so an input without separators, or an empty one,
        // still yields one file.
        files.push_back(input);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The cast matters: a byte above 127 in a signed char would make the folder index
            // negative. For example 'B' is 66, and 66 % 6 = 0 with 66 % 7 = 3 gives a/f0.wdr. 'F'
            // is 70, and 70 % 6 = 4 with 70 % 7 = 0 gives b/sub/deep/_f0.wdr. The index in the
            // name keeps files in the same folder apart.
            const unsigned char key = files[i].empty() ? 0 : static_cast<unsigned char>(files[i].front());
            const fs::path path = root / folders[key % 6] / ((key % 7 == 0 ? "_f" : "f") + std::to_string(i) + ".wdr");
            fs::create_directories(path.parent_path());
            // Binary mode keeps CR and LF bytes as generated. The stream is a temporary, so the
            // file is flushed and closed at the end of this statement, before compare reads it.
            std::ofstream(path, std::ios::binary).write(files[i].data(), static_cast<std::streamsize>(files[i].size()));
        }
        compare(root, what);
    }

    // Lets a long loop stop after five differing inputs, since a single cause would otherwise fill
    // the output with thousands of dumps.
    bool too_many_failures() const { return failures_ >= 5; }

    // gtest builds a new fixture for each test, so the directory and both counters start afresh
    // there.
    Scratch scratch_;
    std::size_t compared_ = 0;
    std::size_t failures_ = 0;
};

// Reads raw bytes without translating line ends. A file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Random definitions from the grammar's pieces: names with alternatives,
// paths, groups, every kind of value, inline and indented states,
// state-sets, group-sets, bases, comments, CRLF line ends.
class Generator {
public:
    // All draws come from this one engine, so an input depends on the seed and on every draw
    // before it. Adding or removing a draw anywhere changes all later inputs. The distributions
    // are left to the standard library, so another library can give other inputs for the same
    // seed.
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    std::string source() {
        std::string out;
        if (chance(5)) out += "\xEF\xBB\xBF";
        // Drawn once per source, so its statements share one style of line end.
        crlf_ = chance(10);
        const int statements = pick(1, 12);
        for (int i = 0; i < statements; ++i) statement(out, 0, 0);
        return out;
    }

    std::string mutate(std::string text) {
        static const std::string pieces[] = {" ",  "\t", "\n", "(",  ")",  ",",  ".",   "/",    "@",   ":",
                                             "&",  "<<", "#",  "\"", "\\", "x",  "1",   "-",    "\r",  "    ",
                                             "//", "%%\n", "(,)", "()", "#abc", "true", "A/B", "\xC3\xA9", "<"};
        const int edits = pick(1, 4);
        // The loop stops once the text has been erased completely, because pick needs a range that
        // is not empty. Erasing near the end is harmless: erase cuts its count to what is left.
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(text.size()) - 1));
            switch (pick(0, 3)) {
            case 0: text.erase(at, static_cast<std::size_t>(pick(1, 4))); break;
            case 1: text.insert(at, pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)]); break;
            // Overwrites with the first byte of the piece alone. For a two-byte character that
            // leaves a lone lead byte, so broken UTF-8 is tried too.
            case 2: text[at] = pieces[pick(0, static_cast<int>(std::size(pieces)) - 1)][0]; break;
            default: {
                // Finds the start of the line that holds the position, or 0 in the first line, and
                // pushes it in by two or four spaces. Two is half of the generator's own step, so
                // this also makes indents that match no level.
                const std::size_t line = text.rfind('\n', at);
                text.insert(line == std::string::npos ? 0 : line + 1, chance(50) ? "    " : "  ");
            }
            }
        }
        return text;
    }

private:
    // Both ends are included, which is why callers that index an array pass its size minus one.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(0, 99) < percent; }

    template <std::size_t N>
    const char* one(const char* const (&words)[N]) { return words[pick(0, static_cast<int>(N) - 1)]; }

    void line_end(std::string& out) {
        if (chance(8)) out += "  // note";
        out += crlf_ ? "\r\n" : "\n";
        // These extra lines end in a plain LF even when crlf_ is set, so a CRLF source can mix
        // both kinds of line end.
        if (chance(6)) out += chance(50) ? "\n" : "    // comment\n";
    }

    static void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 4, ' '); }

    std::string word() {
        // The list is short on purpose of overlap: with few names, statements often declare the
        // same object again and references often hit something declared.
        static const char* const words[] = {"Box", "Fill", "Text", "Label", "Theme", "Accent", "Left", "Right",
                                            "Top", "Width", "Corner", "Radii", "Button", "Icon", "Size", "A", "B",
                                            "_x", "-y", "w-1", "Margins", "Color", "Hover", "Pressed", "Tavrin"};
        return one(words);
    }

    std::string words() {
        std::string text = word();
        while (chance(15)) text += (chance(80) ? " " : "  ") + word();
        return text;
    }

    // A name segment list, sometimes with alternatives.
    std::string name() {
        std::string text;
        const int segments = pick(1, 2);
        for (int i = 0; i < segments; ++i) {
            if (i > 0) text += " ";
            if (chance(15)) {
                text += "(";
                const int alternatives = pick(1, 3);
                for (int k = 0; k < alternatives; ++k) {
                    if (k > 0) text += ", ";
                    // The index makes the alternatives of one group differ, as in "(Box0, Fill1)".
                    // One in ten is left empty, which gives forms such as "(Box0, , Text2)".
                    if (!chance(10)) text += word() + std::to_string(k);
                }
                text += ")";
            } else {
                text += words();
            }
        }
        return text;
    }

    // Builds up to two traversal steps, then an optional group, then the name, as in
    // "Box/Label/Text.Fill". The flags switch off the parts that a caller does not want at its
    // place.
    std::string declaration(bool traversal, bool group) {
        std::string text;
        if (traversal && chance(20)) text += name() + "/";
        if (traversal && chance(5)) text += name() + "/";
        if (group && chance(20)) text += name() + ".";
        return text + name();
    }

    std::string reference() {
        std::string text;
        if (chance(40)) text += word() + "/";
        if (chance(10)) text += word() + "/";
        if (chance(10)) text += word() + ".";
        return text + words();
    }

    std::string value() {
        switch (pick(0, 6)) {
        case 0: return reference();
        case 1: return chance(50) ? "true" : "false";
        case 2: {
            static const char* const numbers[] = {"0", "-2.5", "007", "12.125", "100", "-0", "0.000001", "3.5"};
            if (chance(50)) return one(numbers);
            // Random digits, up to twenty on each side of the point.
            std::string number = chance(30) ? "-" : "";
            // pick runs once, in the loop's start, so the length is fixed before the digits are
            // drawn. Leading zeros are allowed, and with twenty digits on each side a number can
            // hold more digits than a double can keep.
            for (int i = pick(1, 20); i > 0; --i) number += static_cast<char>('0' + pick(0, 9));
            if (chance(60)) {
                number += '.';
                for (int i = pick(1, 20); i > 0; --i) number += static_cast<char>('0' + pick(0, 9));
            }
            return number;
        }
        case 3: {
            static const char* const texts[] = {"\"OK\"", "\"\"", "\"a\\\"b\"", "\"tab\\tend\\n\"", "\"\\\\\"",
                                                "\"Sans Serif\"", "\"\xC3\xA9t\xC3\xA9\""};
            return one(texts);
        }
        case 4: {
            static const char* const colors[] = {"#abc", "#8abc", "#abcdef", "#80000000", "#FFF", "#12345678"};
            return one(colors);
        }
        case 5: return "Theme/" + word();
        default: return word();
        }
    }

    std::string states() {
        std::string text = word();
        while (chance(25)) text += (chance(80) ? " & " : "&") + word();
        return text;
    }

    void attribute(std::string& out, int depth, bool traversal, bool group, bool allow_states) {
        indent(out, depth);
        out += declaration(traversal, group) + ": " + value();
        // The inline and the indented states are drawn independently, so one attribute can have
        // both and can name the same state twice.
        if (allow_states && chance(20)) {
            const int count = pick(1, 2);
            for (int i = 0; i < count; ++i) out += " @" + states() + ": " + value();
        }
        line_end(out);
        if (allow_states && chance(15)) {
            const int count = pick(1, 3);
            for (int i = 0; i < count; ++i) {
                indent(out, depth + 1);
                out += "@" + states() + ": " + value();
                line_end(out);
            }
        }
    }

    void group_set(std::string& out, int depth, bool allow_states) {
        indent(out, depth);
        out += (chance(15) ? word() + "/" : std::string()) + name() + ".";
        line_end(out);
        const int count = pick(1, 4);
        // The members carry neither a traversal nor a group of their own, since the header line
        // above already gives both.
        for (int i = 0; i < count; ++i) attribute(out, depth + 1, false, false, allow_states);
    }

    void statement(std::string& out, int depth, int nesting) {
        // Of ten draws, 0 to 3 give an attribute, 4 to 6 a layer, 7 a group-set, 8 and 9 a
        // state-set. From nesting 4 on the result is an attribute whatever was drawn, which ends
        // the recursion.
        const int kind = pick(0, 9);
        if (kind <= 3 || nesting >= 4) {
            attribute(out, depth, true, true, true);
        } else if (kind <= 6) {
            indent(out, depth);
            out += declaration(true, chance(5));
            if (chance(30)) out += " << " + reference();
            // Some layers end here without a colon and a body, so bare declarations occur with and
            // without a base.
            if (chance(15)) {
                line_end(out);
                return;
            }
            out += ":";
            line_end(out);
            const int count = pick(1, 6);
            for (int i = 0; i < count; ++i) statement(out, depth + 1, nesting + 1);
        } else if (kind == 7) {
            group_set(out, depth, true);
        } else {
            indent(out, depth);
            out += "@" + states() + ":";
            line_end(out);
            const int count = pick(1, 4);
            // Members of a state-set are made with allow_states false, so they carry no states
            // besides those of the set.
            for (int i = 0; i < count; ++i) {
                if (chance(25)) group_set(out, depth + 1, false);
                else attribute(out, depth + 1, true, true, false);
            }
        }
    }

    std::mt19937 random_;
    bool crlf_ = false;
};

// Sanitizer builds run unoptimized and check every access: fewer inputs there.
#if defined(__SANITIZE_ADDRESS__)
#define WENDRA_DIFF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports sanitizers through __has_feature and GCC through its own macro. The test is nested
// because a preprocessor without __has_feature could not parse the call on the same line.
#define WENDRA_DIFF_SANITIZED 1
#endif
#endif
#ifdef WENDRA_DIFF_SANITIZED
constexpr std::size_t default_inputs = 120;
constexpr int large_expansions[] = {4, 12, 17, 20};
#else
constexpr std::size_t default_inputs = 2500;
// Each number counts segments of two alternatives, so n of them expand to 2^n names: 12 give 4096,
// 16 give 65536 and 17 give 131072.
constexpr int large_expansions[] = {4, 12, 15, 16, 17, 20};
#endif

std::size_t generated_count() {
    const char* text = std::getenv("WENDRA_DIFF_INPUTS");
    std::size_t count = default_inputs;
    // from_chars leaves count alone when the text does not start with a number or the number does
    // not fit, so the default stands then. Trailing text is ignored: "50x" gives 50.
    if (text) std::from_chars(text, text + std::char_traits<char>::length(text), count);
    return count;
}

// Long local runs can take other inputs.
std::uint32_t generator_seed() {
    const char* text = std::getenv("WENDRA_DIFF_SEED");
    std::uint32_t seed = 17;
    if (text) std::from_chars(text, text + std::char_traits<char>::length(text), seed);
    return seed;
}

TEST_F(Differential, FuzzCorpora) {
    for (const char* corpus : {"wendra_load", "wendra_parse", "wendra_links"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(TAVRIN_SOURCE_DIR) / "fuzz/corpus" / corpus))
            compare_input(read_file(entry.path()), entry.path().string());
    }
    // Keeps the test from passing on corpora that have become empty.
    EXPECT_GT(compared_, 10u);
}

// The source files below a directory that a load reads.
std::size_t definition_files(const fs::path& directory) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // Looks at the file's own name, not at the directories above it. A name starting with an
        // underscore is left out of the count.
        count += entry.is_regular_file() && entry.path().extension() == ".wdr" && name.front() != '_' ? 1 : 0;
    }
    return count;
}

TEST_F(Differential, StockAndTestDefinitions) {
    const fs::path source = TAVRIN_SOURCE_DIR;
    // Each directory as a load of its own, and the stock ones as the
    // application loads them: widgets and mounts into one tree. They are
    // clean, so the direct path takes every file of them (both loads).
    for (const char* directory : {"styles", "examples", "tests/desktop/float_fixture", "tests/desktop/view_fixture",
                                  "tests/model/diff_fixture", "tests/model/render_tree_fixture"}) {
        // The counter runs on through the whole program, so the test works with the difference
        // from here.
        const std::size_t direct_before = Wendra::detail::direct_loads();
        TempDir dir;
        // load reads both a and b, so the one that gets no copy is created empty.
        fs::create_directories(dir.root() / "b");
        fs::copy(source / directory, dir.root() / "a", fs::copy_options::recursive);
        compare(dir.root(), directory);
        TempDir spaced;
        fs::create_directories(spaced.root() / "a");
        fs::copy(source / directory, spaced.root() / "b", fs::copy_options::recursive);
        compare(spaced.root(), std::string(directory) + " into a namespace");
        // Each file is loaded directly twice, once from a and once from b, while the record loads
        // must add nothing. A directory of 3 definitions has to raise the counter by exactly 6.
        EXPECT_EQ(Wendra::detail::direct_loads() - direct_before, 2 * definition_files(source / directory)) << directory;
    }
}

// Around the depth bound: long traversals and deep nesting, also combined.
TEST_F(Differential, DeepDeclarations) {
    // Gives one step fewer than names, because the caller appends the last name itself:
    // traversal(3) is "L1/L2/", and traversal(1) is empty.
    const auto traversal = [](std::size_t names) {
        std::string text;
        for (std::size_t i = 1; i < names; ++i) text += "L" + std::to_string(i % 7) + "/";
        return text;
    };
    // Wraps the innermost line in the given number of layers, N0 outermost, with two spaces per
    // level.
    const auto nested = [](std::size_t levels, const std::string& innermost) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) text += std::string(i * 2, ' ') + "N" + std::to_string(i) + ":\n";
        return text + std::string(levels * 2, ' ') + innermost + "\n";
    };
    for (const std::size_t names : {1, 30, 200, 255, 256, 257, 300}) {
        compare_input(traversal(names) + "Width: 1\n", "traversal of " + std::to_string(names));
        compare_input(traversal(names) + "Box << Theme/Accent:\n    Fill: 2\n", "layer traversal of " + std::to_string(names));
        compare_input("@Hover:\n    " + traversal(names) + "Fill: 3\n", "state-set traversal of " + std::to_string(names));
    }
    for (const std::size_t levels : {10, 31, 32, 33, 60, 255, 256, 300})
        compare_input(nested(levels, "Fill: #abc @Hover: Theme/Accent"), "nesting of " + std::to_string(levels));
    // Layers and path steps add up: 30 layers, 224 steps and Fill make 255 names. The next two
    // lines make 256 and 257, so together they cover both sides of the bound.
    compare_input(nested(30, traversal(225) + "Fill: 1"), "nesting and traversal below the bound");
    compare_input(nested(30, traversal(226) + "Fill: 1"), "nesting and traversal at the bound");
    compare_input(nested(30, traversal(227) + "Fill: 1"), "nesting and traversal past the bound");
}

// Many states on one attribute (inline, indented, state-sets, repeats and
// several files), and alternatives around the expansion budget.
TEST_F(Differential, ManyStatesAndLargeExpansions) {
    std::string inline_states = "Fill: 1";
    std::string indented = "Fill: 2\n";
    std::string sets;
    for (int i = 0; i < 400; ++i) {
        // The states wrap at 300, so S0 to S99 appear twice with different values: S0 gets 0 and
        // later 300. The state-sets below wrap at 350 in the same way, while the indented form
        // uses 400 different states.
        inline_states += " @S" + std::to_string(i % 300) + ": " + std::to_string(i);
        indented += "    @S" + std::to_string(i) + " & T" + std::to_string(i % 7) + ": Theme/X" + std::to_string(i) + "\n";
        sets += "@S" + std::to_string(i % 350) + ":\n    Fill: " + std::to_string(i) + "\n";
    }
    compare_input("Box:\n    " + inline_states + "\n", "many inline states");
    compare_input("Box:\n" + indented, "many indented states");
    compare_input(sets + "Fill: 3 @S5: 4 @S349: 5\n", "many state-sets");
    compare_input("Fill: 0 @S1: 1\n%%\n" + sets + "%%\n" + indented + "%%\nFill: 7 @S2: 8\n", "states over files");
    // Up to the budget, tens of thousands of declarations are lowered both
    // ways; the sanitizer builds keep to the small and the refused ones.
    for (const int segments : large_expansions) {
        std::string name;
        for (int i = 0; i < segments; ++i) name += "(a" + std::to_string(i) + ", b" + std::to_string(i) + ") ";
        compare_input(name + ": 1\n", std::to_string(segments) + " alternative segments");
        compare_input("X/" + name + "/Y:\n    Z: 1\n", std::to_string(segments) + " alternative segments in a layer path");
        // The two alternatives of the member double the count once more, so 16 segments stand for
        // 131072 attributes here.
        compare_input(name + ".\n    (l, r): 1\n", std::to_string(segments) + " alternative segments in a group");
    }
    std::string wide = "(";
    for (int i = 0; i < 70; ++i) wide += (i ? ", w" : "w") + std::to_string(i);
    compare_input(wide + "): 1\n", "70 alternatives");
    compare_input("(a, b, a): 1\n(, ): 2\n(x, ): 3\n", "repeated and empty alternatives");
}

// The direct path takes no file the record path finds errors in, and
// measures the files it takes as lowering_size and lowering_cost do.
void expect_same_verdict(const std::string& source, std::size_t& taken) {
    // The tokens have to be built and parsed before either error list means anything. The source
    // is taken whole, so "%%" lines stay in it and are not split into files here.
    Wendra::WLexer lexer(source);
    Wendra::WParser parser(lexer.build_tokens());
    const Wendra::WLayerNode tree = parser.parse_file();
    const bool clean = lexer.errors().empty() && parser.errors().empty();
    std::uint64_t size = 0;
    std::uint64_t cost = 0;
    // A refusal is accepted without a check, even for a source without errors. The rule is
    // one-sided: what the direct path takes must be clean, but it need not take all that is clean.
    if (!Wendra::detail::direct_measure(source, size, cost)) return;
    ++taken;
    EXPECT_TRUE(clean) << "the direct path takes a file with errors:\n" << source;
    if (clean) {
        EXPECT_EQ(size, Wendra::lowering_size(tree)) << source;
        EXPECT_EQ(cost, Wendra::lowering_cost(tree)) << source;
    }
}

TEST_F(Differential, GeneratedAndMutatedSources) {
    const std::size_t count = generated_count();
    Generator generator(generator_seed());
    const std::size_t direct_before = Wendra::detail::direct_loads();
    std::size_t index = 0;
    std::size_t taken = 0;
    for (; index < count && !too_many_failures(); ++index) {
        std::string input = generator.source();
        // Every third input has a second file and every odd one is mutated, so each run of six
        // covers one and two files, both valid and mutated. The separator is added first, so a
        // mutation can also damage it.
        if (index % 3 == 0) input += "%%\n" + generator.source();
        if (index % 2 == 1) input = generator.mutate(std::move(input));
        compare_input(input, "generated input " + std::to_string(index) + ":\n" + input);
        expect_same_verdict(input, taken);
    }
    const std::size_t direct = Wendra::detail::direct_loads() - direct_before;
    std::printf("compared %zu generated inputs; the direct path lowered %zu of their files and took %zu of them whole\n",
                index, direct, taken);
    // Enough of them are clean for the comparison to test the direct path.
    EXPECT_GT(direct, count / 4);
    // With the default 2500 inputs more than 312 must be taken whole, and more than 625 files
    // lowered directly. Both limits use the requested count, so a run that stopped early is still
    // measured against all of it.
    EXPECT_GT(taken, count / 8);
}

} // namespace

namespace {

// Numbers at the edges of the direct path's own conversion: many digits,
// long fractions, values that round to zero, and negative zero.
TEST_F(Differential, NumberEdges) {
    // With 290 zeros the final 1 stands for 1e-291, still within the normal range of a double, and
    // 299 nines stay below its largest value. The list also holds -9007199254740993, which is 2^53
    // + 1 in size and has no exact double, so it has to be rounded.
    const std::string zeros(290, '0');
    const std::vector<std::string> numbers = {
        "0", "-0", "0.0", "-0.0", "123456789012345", "1234567890123456", "-9007199254740993",
        "0.1", "0.30000000000000004", "1." + std::string(40, '5'), "-0." + zeros + "1", "0." + zeros + "1",
        "-0." + std::string(20, '0') + "1", std::string(299, '9'), "-" + std::string(298, '9'),
    };
    for (const std::string& number : numbers)
        compare_input("Width: " + number + "\n", "number " + number);
}

} // namespace

namespace {

// A listener that a load runs may remove or rename per-state attributes; the
// rest of the same file must then find what the tree holds, as the record path does.
std::string load_with_state_edit(bool record, const std::string& edit) {
    TempDir dir;
    // The first file gives Fill twenty states, S0 to S19, each holding its own number, so there is
    // something to remove and rename later.
    std::string first = "Box:\n    X: 0\n    Fill: 0";
    for (int i = 0; i < 20; ++i) first += " @S" + std::to_string(i) + ": " + std::to_string(i);
    dir.write("a/f.wdr", first + "\n");
    // The order of lines is the point. The first Fill line works on the attribute and its states,
    // X then changes from 0 to 1 and runs the listener, and the second Fill line has to find S5
    // and S7 as the listener left them.
    dir.write("b/f.wdr", "Box:\n    Fill: 1 @S0: 100\n    X: 1\n    Fill: 2 @S5: 55 @S7: 77\n");
    Wendra::detail::set_record_loading(record);
    std::string shown;
    {
        Wendra::WEngine engine;
        // Both directories go into the root, so the second file reaches the same Box and the
        // pointers taken here refer to the objects it changes.
        engine.load_files(dir.path("a"), "");
        WLayer* box = engine.find_layer("Box");
        WAttribute* fill = box->find_attribute("Fill");
        // Per-state values are children of the attribute, named after their state. Gives null when
        // no child has the name.
        const auto state_named = [fill](const std::string& name) -> WObject* {
            for (const auto& child : fill->WObject::children())
                if (child->object_name() == name) return child.get();
            return nullptr;
        };
        bool done = false;
        box->find_attribute("X")->on_change([&] {
            // The edit is made once, however often X reports a change. done also shows afterwards
            // that the listener ran at all.
            if (std::exchange(done, true)) return;
            if (edit == "destroy S5") fill->destroy_child(state_named("S5"));
            if (edit == "rename S5") state_named("S5")->set_object_name("Moved" + std::string(40, 'x'));
            // Asks for a name that a sibling already has. The test does not fix the result, it
            // requires the same one from both paths.
            if (edit == "rename S9 to S5") state_named("S9")->set_object_name("S5");
            if (edit == "destroy S5, make S7") {
                // S5 is gone when the last line sets it again, and S7 is asked for a second time
                // although the file already made one.
                fill->destroy_child(state_named("S5"));
                Wendra::wMake<WAttribute>(fill, "S7")->set_value(7.5);
            }
        });
        engine.load_files(dir.path("b"), "");
        // Without this check the two dumps could agree simply because no edit took place.
        EXPECT_TRUE(done);
        dump(*engine.root(), 0, shown);
    }
    Wendra::detail::set_record_loading(false);
    return shown;
}

TEST(DirectLoadListeners, StateEditsDuringALoadAreSeenByTheRestOfTheFile) {
    // These texts must match the comparisons in load_with_state_edit exactly. One that matches
    // none would make no edit and still pass.
    for (const std::string edit : {"destroy S5", "rename S5", "rename S9 to S5", "destroy S5, make S7"}) {
        const std::string record = load_with_state_edit(true, edit);
        const std::string direct = load_with_state_edit(false, edit);
        EXPECT_EQ(direct, record) << edit;
    }
}

} // namespace
