#pragma once

// Helpers shared by the loader and engine tests: a temporary directory tree,
// a capture of the library's log lines and a deterministic dump of a layer tree.

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wloader.h"
#include "language/wlogger.h"
#include "language/wparser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace loader_test {

namespace fs = std::filesystem;

// A directory below the system temp directory, removed with everything in it.
class TempTree {
public:
    TempTree() {
        std::random_device device;
        root_ = fs::temp_directory_path() / ("wendra-test-" + std::to_string(device()) + std::to_string(device()));
        fs::create_directories(root_);
    }
    ~TempTree() {
        std::error_code error;
        restore_permissions(root_);
        fs::remove_all(root_, error);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& root() const { return root_; }
    std::string path(const std::string& relative = {}) const {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }

    void write(const std::string& relative, const std::string& contents) const {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    void mkdir(const std::string& relative) const { fs::create_directories(root_ / relative); }
    void link_directory(const std::string& target, const std::string& relative) const {
        fs::create_directory_symlink(target, root_ / relative);
    }

private:
    static void restore_permissions(const fs::path& directory) {
        std::error_code error;
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto it = fs::directory_iterator(directory, error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                            error);
            if (it->is_directory(error) && !it->is_symlink(error)) restore_permissions(it->path());
        }
    }

    fs::path root_;
};

// Collects log lines while alive; the default output returns afterwards.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        Wendra::set_log_function(&LogCapture::record);
    }
    ~LogCapture() { Wendra::set_log_function(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }

private:
    static void record(const std::string& message) { lines().push_back(message); }
};

inline std::string value_text(const Wendra::WValue& value) {
    switch (value.index()) {
    case 1: {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", std::get<double>(value));
        return text;
    }
    case 2: return std::get<bool>(value) ? "true" : "false";
    case 3: return "\"" + std::get<std::string>(value) + "\"";
    default: return "empty";
    }
}

inline void dump_object(const Wendra::WObject* object, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    if (const auto* layer = dynamic_cast<const Wendra::WLayer*>(object)) {
        out += "layer " + layer->object_name();
        if (!layer->base_path().empty()) out += " << " + layer->base_path();
        if (layer->base()) out += " [" + layer->base()->path() + "]";
    } else if (const auto* attribute = dynamic_cast<const Wendra::WAttribute*>(object)) {
        out += attribute->object_name() + ": ";
        if (const auto* link = attribute->link()) {
            out += "-> " + link->path;
            if (link->target) out += " [" + link->target->path() + "]";
            if (link->cyclic) out += " [cyclic]";
        } else {
            out += value_text(attribute->value());
        }
    }
    out += "\n";
    for (const auto& child : object->children()) dump_object(child.get(), depth + 1, out);
}

// Every object below the given one, one line each, children indented.
inline std::string dump(const Wendra::WObject* root) {
    std::string out;
    for (const auto& child : root->children()) dump_object(child.get(), 0, out);
    return out;
}

inline Wendra::WLayerNode parse(const std::string& source) {
    Wendra::WLexer lexer(source);
    Wendra::WParser parser(lexer.build_tokens());
    auto tree = parser.parse_file();
    if (!lexer.errors().empty() || !parser.errors().empty()) {
        const auto& error = lexer.errors().empty() ? parser.errors().front() : lexer.errors().front();
        ADD_FAILURE() << "fixture source has errors: line " << error.line << ": " << error.message;
    }
    return tree;
}

// Lowers the sources one after another, like the files of one load.
inline void lower_all(Wendra::WLayer& root, const std::vector<std::string>& sources) {
    Wendra::WLoader loader(&root);
    for (const auto& source : sources) loader.lower(parse(source));
}

} // namespace loader_test
