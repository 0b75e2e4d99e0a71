#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Wendra {

class WLayer;

// One source file found on disk; contents stay empty when it could not be opened.
struct WFile {
    std::filesystem::path path;
    std::string contents;
};

// One link of the tree that has a path but no target.
struct WUnresolvedLink {
    std::string attribute_path;
    std::string link_path;
    bool cyclic = false;
};

// Owns the layer tree and loads directories of .wdr definitions into it.
class WEngine {
public:
    WEngine();
    ~WEngine();
    WEngine(const WEngine&) = delete;
    WEngine& operator=(const WEngine&) = delete;

    // Loads every .wdr file below the directory into the root (empty
    // namespace) or into the top-level layer the namespace names, then
    // resolves bases and finalizes what it loaded. Links stay unresolved.
    void load_files(const std::string& directory, const std::string& name_space);

    // Resolves every attribute link of the tree, in tree order.
    void resolve_links();

    WLayer* root();
    const WLayer* root() const;

    // "/"-separated path or list of segments from the root; null when absent.
    WLayer* find_layer(const std::string& path) const;
    WLayer* find_layer(const std::deque<std::string>& path) const;

    // Every attribute (per-state ones included), depth first, whose link
    // has a non-empty path and no target.
    std::vector<WUnresolvedLink> unresolved_links() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Wendra
