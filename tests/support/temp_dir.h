/*
 * Gives a test its own directory on disk for as long as a TempDir object lives. The constructor
 * creates it, the helpers fill it using paths relative to its root, and the destructor restores
 * access rights and then deletes the tree.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace TavrinTest {

// A scratch directory below the system temp directory, removed with everything
// in it (also what a test made unreadable) when the test ends.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The process id separates test programs running at the same time, and the atomic counter
        // separates objects within one program.
        root_ = std::filesystem::temp_directory_path() /
                ("tavrin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root_);
    }
    ~TempDir() {
        std::error_code ignored;
        // Has to run before remove_all, which cannot list a directory whose permissions a test
        // took away.
        restore_permissions(root_);
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the same directory a second time, while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(const std::string& relative = {}) const {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }

    std::filesystem::path write(const std::string& relative, const std::string& contents) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed when this statement ends and the
        // file is complete on return.
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }
    void mkdir(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }
    void link_directory(const std::string& target, const std::string& relative) const {
        std::filesystem::create_directory_symlink(target, root_ / relative);
    }

private:
    static void restore_permissions(const std::filesystem::path& directory) {
        namespace fs = std::filesystem;
        std::error_code error;
        // The directory itself comes first, since it cannot be listed below without these rights.
        // Symbolic links are not entered, so the targets of link_directory keep their permissions.
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto it = fs::directory_iterator(directory, error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                            error);
            if (it->is_directory(error) && !it->is_symlink(error)) restore_permissions(it->path());
        }
    }

    std::filesystem::path root_;
};

}  // namespace TavrinTest
