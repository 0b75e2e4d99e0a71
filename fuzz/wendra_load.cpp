// Whole pipeline: the input becomes a few .wdr files in two directories, which
// are loaded (one of them into a namespace), linked and read under states.

#include "fuzz_support.h"
#include "language/wattribute.h"
#include "language/wengine.h"
#include "language/wlayer.h"
#include "language/wlogger.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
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

const fs::path& work_directory() { return fuzz::work_directory("wendra-fuzz"); }

std::vector<std::string_view> split_files(std::string_view input) { return fuzz::split_input(input, separator, max_files); }

// The first byte of a file picks its directory and whether its name starts with "_".
fs::path place(std::size_t index, std::string_view contents) {
    static const char* const folders[] = {"a", "a/sub", "a/_hidden", "b", "b/sub/deep", "b"};
    const unsigned char key = contents.empty() ? 0 : static_cast<unsigned char>(contents.front());
    const std::string name = (key % 7 == 0 ? "_f" : "f") + std::to_string(index) + ".wdr";
    return work_directory() / folders[key % 6] / name;
}

void write_files(std::string_view input) {
    std::error_code error;
    fs::remove_all(work_directory() / "a", error);
    fs::remove_all(work_directory() / "b", error);
    fs::create_directories(work_directory() / "a");
    fs::create_directories(work_directory() / "b");
    const auto files = split_files(input);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path path = place(i, files[i]);
        fuzz::write_file(path, files[i]);
    }
}

void read_everything(const Wendra::WEngine& engine) {
    static const std::vector<std::vector<std::string>> state_sets = {
        {}, {"Hover"}, {"Pressed", "Hover"}, {"Disabled"}, {"A", "B", "A"}};
    std::vector<Wendra::WAttribute*> attributes;
    Wendra::find_children_helper<Wendra::WAttribute>(engine.root(), attributes, true);
    for (const auto* attribute : attributes) {
        for (const auto& states : state_sets) {
            (void)attribute->as_if<double>(states);
            (void)attribute->as_if<bool>(states);
            (void)attribute->as_if<std::string>(states);
        }
        (void)attribute->path();
    }
    (void)engine.unresolved_links();
}

} // namespace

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
    return 0;
}
