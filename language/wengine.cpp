/*
 * Turns a directory of .wdr files into a layer tree and answers lookups on it. A load first
 * collects paths only, then reads and lowers one file at a time into the root or a namespace
 * layer, and after the last file resolves bases and finalizes the target's children. Each file is
 * offered to the direct loader first; one it declines goes through WLexer, WParser and WLoader,
 * where errors or an exceeded limit are logged and nothing of that file is lowered. Link
 * resolution is a separate step over the whole root, for when the directories are loaded.
 */
#include "language/wengine.h"

#include "language/wattribute.h"
#include "language/wdirect_p.h"
#include "language/wengine_p.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wlimits.h"
#include "language/wloader.h"
#include "language/wlogger.h"
#include "language/wobject_p.h"
#include "language/wparser.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace Wendra {

namespace fs = std::filesystem;

namespace {

void report_missing_directory(const std::string& directory) {
    log("engine: " + directory + ": Failed to read files because no directory was found at the given path.");
}

void report_unlistable_directory(const std::string& directory) {
    log("engine: " + directory + ": Failed to read files because the directory could not be listed.");
}

bool is_source_file(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() != '_' && path.extension() == ".wdr";
}

std::optional<std::string> read_contents(const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string contents;
    // The size is only a hint for the reservation. The loop reads until fread gives 0, so a failed
    // size query or a file that has grown since does not change the result.
    std::error_code size_error;
    const auto size = fs::file_size(path, size_error);
    if (!size_error) contents.reserve(size);
    char buffer[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, count);
    // fread gives 0 both at the end and on an error, so ferror has to tell them apart, and before
    // fclose ends the stream. A partly read file counts as unreadable.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return contents;
}

// An unreadable file comes back with empty contents and still goes on to load_file, as an empty
// source.
WFile read_source_file(const fs::path& path) {
    WFile file{path, {}};
    if (auto contents = read_contents(path)) file.contents = std::move(*contents);
    else std::cerr << "read_file" << ": Could not read file: " << path.string() << '\n';
    return file;
}

// Walks a directory tree following directory links; each real directory is
// walked once, so a link back into the tree cannot make the walk endless.
class FileCollector {
public:
    std::vector<WFile> collect(const fs::path& directory) {
        std::error_code error;
        if (!fs::is_directory(directory, error)) {
            report_missing_directory(directory.string());
            return {};
        }
        walk(directory);
        // files is a member, so a plain return would copy it; the move leaves the collector empty,
        // which is fine for the single call read_files makes.
        return std::move(files);
    }

private:
    void walk(const fs::path& directory) {
        std::error_code error;
        const fs::path real = fs::canonical(directory, error);
        if (error) {
            report_unlistable_directory(directory.string());
            return;
        }
        // Two routes to one directory have the same canonical path, so the second is dropped
        // without a message. The path is entered before the listing, which also stops a link to a
        // directory still being walked.
        if (!visited.insert(real).second) return;
        const auto entries = list(directory);
        if (!entries) {
            report_unlistable_directory(directory.string());
            return;
        }
        for (const auto& entry : *entries) visit(entry);
    }

    // The whole listing or nothing, so a listing that breaks off part-way loads nothing of it.
    static std::optional<std::vector<fs::directory_entry>> list(const fs::path& directory) {
        std::error_code error;
        fs::directory_iterator it(directory, error);
        if (error) return std::nullopt;
        std::vector<fs::directory_entry> entries;
        for (const fs::directory_iterator end; it != end; it.increment(error)) {
            if (error) return std::nullopt;
            entries.push_back(*it);
        }
        // A failed increment turns the iterator into the end iterator, so the loop simply stops;
        // without this check a listing cut short would pass for a complete one.
        if (error) return std::nullopt;
        // A fixed order decides which of two links to one directory is walked.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path() < b.path(); });
        return entries;
    }

    void visit(const fs::directory_entry& entry) {
        std::error_code error;
        // status follows links, so a link to a directory is walked and a link to a regular file is
        // collected; a dangling link is skipped silently.
        const auto kind = entry.status(error).type();
        if (error) return;
        if (kind == fs::file_type::directory) walk(entry.path());
        else if (kind == fs::file_type::regular && is_source_file(entry.path()))
            files.push_back(WFile{entry.path(), {}});  // read when its turn to load comes
    }

    std::set<fs::path> visited;
    std::vector<WFile> files;
};

std::vector<WFile> read_files(const std::string& directory) { return FileCollector().collect(directory); }


// With 100 errors kept and 5 dropped, this logs 100 lines and then "Found 5 more errors after the
// first 100."
void report_errors(const char* component, const std::string& path, const std::vector<WError>& errors,
                   std::uint64_t dropped) {
    for (const auto& error : errors)
        log(component + path + ":" + std::to_string(error.line) + ": " + error.message);
    if (dropped > 0)
        log(component + path + ": Found " + std::to_string(dropped) + " more errors after the first " +
            std::to_string(errors.size()) + ".");
}

} // namespace

struct WEngine::Impl {
    std::unique_ptr<WLayer> root = std::make_unique<WLayer>();

    WLayer* namespace_node(const std::string& name_space) {
        if (WLayer* found = root->find_layer(name_space)) return found;
        return wMake<WLayer>(root.get(), name_space);
    }

    static void load_file(WLoader& loader, detail::DirectLoader& direct, WFile& file) {
        // Taken before the contents are released, as the limits on both paths are computed from
        // it.
        const std::uint64_t bytes = file.contents.size();
        // Clean files go straight from their bytes into the tree; the rest
        // take the record path, which reports what is wrong.
        if (!detail::record_loading() &&
            direct.load(file.contents, {limits::max_declarations(bytes), limits::max_lowering_bytes(bytes)})) {
            file.contents = std::string();
            return;
        }
        WLexer lexer(file.contents);
        // Assigning a new string gives up the text, where clear() would keep its buffer, so the
        // source is not held while the parse tree is built.
        file.contents = std::string();
        WParser parser(lexer.take_tokens());
        const WLayerNode tree = parser.take_file();
        const std::string path = file.path.string();
        if (!lexer.errors().empty() || !parser.errors().empty()) {
            log("engine: " + path + ": Failed to load file.");
            // Lexer errors hide parser errors of the same file; the latter are logged only when
            // lexing was clean.
            if (!lexer.errors().empty()) report_errors("lexer: ", path, lexer.errors(), lexer.dropped_errors());
            else report_errors("parser: ", path, parser.errors(), parser.dropped_errors());
            return;
        }
        const std::uint64_t declarations = limits::max_declarations(bytes);
        const std::uint64_t path_bytes = limits::max_lowering_bytes(bytes);
        if (lowering_size(tree) > declarations) {
            log("engine: " + path + ": Failed to load file.");
            log("loader: " + path + ": Found name alternatives that expand to more than " +
                std::to_string(declarations) + " declarations.");
        } else if (lowering_cost(tree) > path_bytes) {
            log("engine: " + path + ": Failed to load file.");
            log("loader: " + path + ": Found name alternatives that expand to more than " +
                std::to_string(path_bytes) + " bytes of declaration names.");
        } else {
            loader.lower(tree);
        }
    }

    void load_files(const std::string& directory, const std::string& name_space) {
        auto files = read_files(directory);
        std::sort(files.begin(), files.end(), [](const WFile& a, const WFile& b) { return a.path < b.path; });
        // With no files found the target is the root, so a missing or empty directory does not
        // create a namespace layer.
        WLayer* target = name_space.empty() || files.empty() ? root.get() : namespace_node(name_space);
        WLoader loader(target);
        detail::DirectLoader direct(target);
        // One file's bytes in memory at a time.
        for (auto& file : files) {
            file = read_source_file(file.path);
            load_file(loader, direct, file);
        }
        // Runs after the last file is lowered, so a layer may name a base from a later file, and
        // before finalize, which merges only from bases already set.
        target->resolve_bases();
        const std::uint64_t copies = limits::max_inherited_copies(detail::live_objects());
        // Must stay alive through the finalize calls: merging asks CopyAllowance before it copies.
        // Once the allowance is used up, the layers stay in the tree with what they have inherited
        // so far.
        detail::CopyAllowance allowance(copies);
        for (WLayer* child : target->children()) child->finalize();
        if (allowance.exceeded())
            log("engine: " + directory + ": Found inheritance that copies more than " + std::to_string(copies) +
                " objects; the rest is not inherited.");
    }
};

WEngine::WEngine() : impl(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
WEngine::~WEngine() = default;

void WEngine::load_files(const std::string& directory, const std::string& name_space) {
    impl->load_files(directory, name_space);
}

void WEngine::resolve_links() { impl->root->resolve_links(); }

WLayer* WEngine::root() { return impl->root.get(); }
const WLayer* WEngine::root() const { return impl->root.get(); }

WLayer* WEngine::find_layer(const std::string& path) const { return impl->root->find_layer(path); }
WLayer* WEngine::find_layer(const std::deque<std::string>& path) const { return impl->root->find_layer(path); }

std::vector<WUnresolvedLink> WEngine::unresolved_links() const {
    std::vector<WAttribute*> attributes;
    WObject::find_children_helper<WAttribute>(impl->root.get(), attributes, true);
    std::vector<WUnresolvedLink> links;
    for (const WAttribute* attribute : attributes) {
        const WLink* link = attribute->link();
        // Before resolve_links has run, links that have not been tried yet are listed as well.
        if (link && !link->path.empty() && !link->target)
            links.push_back(WUnresolvedLink{attribute->path(), link->path, link->cyclic});
    }
    return links;
}

} // namespace Wendra
