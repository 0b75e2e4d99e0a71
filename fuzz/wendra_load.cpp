// Whole pipeline: the input becomes a few .wdr files in two directories, which
// are loaded (one of them into a namespace), linked and read under states.
// The engine's direct path and its record path must give the same tree and
// log; a difference aborts.

#include "fuzz_support.h"
#include "language/wattribute.h"
#include "language/wengine.h"
#include "language/wengine_p.h"
#include "language/wlayer.h"
#include "language/wlogger.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_files = 8;
constexpr std::string_view separator = "%%\n";

void quiet(const std::string&) {}

// Shared by capture(), which appends to it, and load(), which clears it before a run and reads it
// afterwards.
std::string& captured() {
    static std::string log;
    return log;
}

// The line break keeps message borders visible, so "a" then "b" differs from a single "ab".
void capture(const std::string& message) { captured() += message + "\n"; }

// The cases follow the order of the variant's alternatives: 1 is a number, 2 a bool, 3 a text, and
// any other index prints as "-". The quotes keep the text "true" apart from the bool true.
// std::to_string writes six decimals, so 1.0 and 1.0000001 both come out as 1.000000.
std::string value_text(const Wendra::WValue& value) {
    switch (value.index()) {
    case 1: return std::to_string(std::get<double>(value));
    case 2: return std::get<bool>(value) ? "true" : "false";
    case 3: return "\"" + std::get<std::string>(value) + "\"";
    default: return "-";
    }
}

// Names, kinds, versions, bases, links and values of the whole tree.
void dump(const Wendra::WObject& object, std::string& out) {
    // A node is written before its children and the braces mark the nesting, so a child that moved
    // to another parent, or changed its place among its siblings, changes the text.
    out += object.object_name() + " " + std::to_string(object.children_version());
    if (const auto* layer = dynamic_cast<const Wendra::WLayer*>(&object)) {
        // The base's name and the object it leads to are written separately: a name without a
        // bracketed path means that the base pointer is null.
        out += " L " + layer->base_path() + (layer->base() ? " [" + layer->base()->path() + "]" : "");
    } else if (const auto* attribute = dynamic_cast<const Wendra::WAttribute*>(&object)) {
        // The link's path is written even when it has no target, so a link that resolves on one
        // load path and not on the other shows up as a difference.
        if (const Wendra::WLink* link = attribute->link())
            out += " -> " + link->path + (link->target ? " [" + link->target->path() + "]" : "") +
                   (link->cyclic ? " cyclic" : "");
        out += " = " + value_text(attribute->value());
    }
    out += " {\n";
    for (const auto& child : object.children()) dump(*child, out);
    out += "}\n";
}

const fs::path& work_directory() { return fuzz::work_directory("wendra-fuzz"); }

std::vector<std::string_view> split_files(std::string_view input) { return fuzz::split_input(input, separator, max_files); }

// The first byte of a file picks its directory and whether its name starts with "_".
fs::path place(std::size_t index, std::string_view contents) {
    static const char* const folders[] = {"a", "a/sub", "a/_hidden", "b", "b/sub/deep", "b"};
    // Empty contents give key 0, which means the "_f" prefix and folder "a".
    const unsigned char key = contents.empty() ? 0 : static_cast<unsigned char>(contents.front());
    // 7 and 6 share no factor, so prefix and folder vary independently. A first byte 'A' (65)
    // leaves 2 and 5, so file 0 becomes b/f0.wdr; 'F' (70) leaves 0 and 4, giving
    // b/sub/deep/_f0.wdr. The index keeps two files in one folder from sharing a name.
    const std::string name = (key % 7 == 0 ? "_f" : "f") + std::to_string(index) + ".wdr";
    return work_directory() / folders[key % 6] / name;
}

void write_files(std::string_view input) {
    std::error_code error;
    // Files left by the previous input must go first, or the result would depend on more than the
    // current input. The error code overload keeps a failed removal from throwing.
    fs::remove_all(work_directory() / "a", error);
    fs::remove_all(work_directory() / "b", error);
    // Both directories are made even if no file lands in them, because each is later passed to
    // load_files().
    fs::create_directories(work_directory() / "a");
    fs::create_directories(work_directory() / "b");
    const auto files = split_files(input);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = place(i, files[i]);
        // The byte that picked the location stays in the file as part of its text.
        fuzz::write_file(path, files[i]);
    }
}

// The values read are thrown away: the point is to run the evaluation code on whatever tree the
// input produced.
void read_everything(const Wendra::WEngine& engine) {
    // The sets cover no state, a single one, two together, and a repeated name with another
    // between.
    static const std::vector<std::vector<std::string>> state_sets = {
        {}, {"Hover"}, {"Pressed", "Hover"}, {"Disabled"}, {"A", "B", "A"}};
    std::vector<Wendra::WAttribute*> attributes;
    Wendra::find_children_helper<Wendra::WAttribute>(engine.root(), attributes, true);
    for (const auto* attribute : attributes) {
        // Each attribute is asked for a number, a bool and a text in turn, whatever type its value
        // has, so mismatched reads are exercised as well.
        for (const auto& states : state_sets) {
            (void)attribute->as_if<double>(states);
            (void)attribute->as_if<bool>(states);
            (void)attribute->as_if<std::string>(states);
        }
        (void)attribute->path();
    }
    (void)engine.unresolved_links();
}

// One load of the files, the record path or the direct one: tree and log.
std::string load(bool record) {
    // The switch is global, so it is set before the engine exists and put back to false once the
    // engine is gone.
    Wendra::detail::set_record_loading(record);
    captured().clear();
    // Installed before the engine is built, so that messages from loading and linking both reach
    // the captured log.
    Wendra::set_log_function(&capture);
    std::string out;
    {
        // The inner scope destroys the engine while capture() is still installed, so anything
        // logged during its teardown is compared too. The tree is turned into text before that.
        Wendra::WEngine engine;
        engine.load_files((work_directory() / "a").string(), "");
        engine.load_files((work_directory() / "b").string(), "Tavrin");
        engine.resolve_links();
        dump(*engine.root(), out);
    }
    Wendra::detail::set_record_loading(false);
    Wendra::set_log_function(&quiet);
    // Tree and log are joined into one string, so a single comparison covers both.
    return out + captured();
}

} // namespace

// The files are written once and then loaded by three engines in turn: one whose values are read
// under states, and two whose text is compared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Wendra::set_log_function(&quiet);
    write_files(std::string_view(reinterpret_cast<const char*>(data), size));
    {
        Wendra::WEngine engine;
        engine.load_files((work_directory() / "a").string(), "");
        engine.load_files((work_directory() / "b").string(), "Tavrin");
        engine.resolve_links();
        read_everything(engine);
    }
    const std::string direct = load(false);
    const std::string record = load(true);
    if (direct != record) {
        // Both texts are printed before the abort, as the process leaves nothing else to compare.
        std::fprintf(stderr, "direct and record loads differ\n--- direct\n%s--- record\n%s", direct.c_str(),
                     record.c_str());
        std::abort();
    }
    return 0;
}
