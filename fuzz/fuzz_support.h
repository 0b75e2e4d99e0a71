#pragma once

// Helpers the fuzz targets share: a private scratch directory and splitting one input
// into several texts.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A directory of this process, removed at exit; never destroyed, so the exit handler can read it.
inline const fs::path& work_directory(const char* tag)
{
    static const fs::path* const directory = [tag] {
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm) ? shm : fs::temp_directory_path();
        auto* path = new fs::path(base / (std::string(tag) + "-" + std::to_string(getpid())));
        fs::create_directories(*path);
        return path;
    }();
    static const bool cleanup = std::atexit([] {
        std::error_code error;
        fs::remove_all(*directory, error);
    }) == 0;
    (void)cleanup;
    return *directory;
}

// The pieces between separators, at most max_pieces (the last one keeps the rest).
inline std::vector<std::string_view> split_input(std::string_view input, std::string_view separator,
                                                 std::size_t max_pieces)
{
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < max_pieces) {
        const auto at = input.find(separator);
        if (at == std::string_view::npos)
            break;
        pieces.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    pieces.push_back(input);
    return pieces;
}

inline void write_file(const fs::path& path, std::string_view contents)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// Empties a directory, creating it when missing.
inline void fresh_directory(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    fs::create_directories(path);
}

} // namespace fuzz
