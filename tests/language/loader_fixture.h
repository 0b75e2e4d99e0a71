/*
 * Gives tests two ways to turn source text into something they can compare. Text goes through the
 * lexer and parser to a syntax tree, and the loader lowers that tree into a root layer. The dump
 * walks the root's children depth first and prints one line per object, so a whole tree compares
 * as one string.
 */
#pragma once

// Helpers shared by the loader and engine tests: a deterministic dump of a
// layer tree and parsing of fixture sources.

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wlexer.h"
#include "language/wloader.h"
#include "language/wlogger.h"
#include "language/wparser.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace loader_test {

namespace fs = std::filesystem;

using TavrinTest::LogCapture;
using TavrinTest::TempDir;

// The cases follow the index of the alternative the value holds. Seventeen significant digits keep
// distinct doubles distinct, while 1.0 still prints as "1". Strings get quotes but no escaping, so
// a quote inside the text appears as it is.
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

// A base path prints after "<<" as written, and the resolved base follows in brackets, so a base
// that was not resolved shows the path alone. An attribute with a link prints the link in place of
// its value.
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

// Errors fail the test without stopping it, and the tree is still returned. Only the first error
// is shown, with lexer errors ahead of parser errors.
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
    // One loader handles all the sources, so anything it keeps between calls to lower is part of
    // what is tested.
    Wendra::WLoader loader(&root);
    for (const auto& source : sources) loader.lower(parse(source));
}

} // namespace loader_test
