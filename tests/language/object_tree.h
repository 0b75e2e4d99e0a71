/*
 * Builds object trees directly, without source text, and prints them with the result of value
 * lookup. A test adds layers and attributes under a root, resolves and finalizes them, then dumps
 * the tree for a chosen set of state lists. Log messages produced on the way can be collected at
 * the same time. The pointers the builders return are owned by the parent they were given.
 */
#pragma once
// Builders and a deterministic dump for tests of the Wendra object tree.

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wlogger.h"

#include <charconv>
#include <string>
#include <vector>

namespace object_tree {

using namespace Wendra;

inline WLayer* layer(WObject* parent, const std::string& name, const std::string& base_path = "")
{
    WLayer* made = wMake<WLayer>(parent, name);
    made->set_base_path(base_path);
    return made;
}

// Without a value the attribute holds the empty alternative, which the dump prints as "-".
inline WAttribute* attr(WObject* owner, const std::string& name, WValue value = {})
{
    WAttribute* made = wMake<WAttribute>(owner, name);
    made->set_value(std::move(value));
    return made;
}

inline WAttribute* linked(WObject* owner, const std::string& name, const std::string& link_path)
{
    WAttribute* made = wMake<WAttribute>(owner, name);
    made->create_link(link_path);
    return made;
}

// What the engine does after loading: bases, then finalize each top-level layer.
inline void resolve_and_finalize(WLayer& root)
{
    // All bases are resolved before the first finalize, so no layer is finalized while another
    // layer's base is still open.
    root.resolve_bases();
    for (WLayer* top : root.children())
        top->finalize();
}

// to_chars writes the shortest text that reads back to the same double, so 0.1 prints as "0.1". It
// adds no terminator, so the string must be built up to result.ptr.
inline std::string value_text(const WValue& value)
{
    switch (value.index()) {
    case 1: {
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
        return std::string(buffer, result.ptr);
    }
    case 2:
        return std::get<bool>(value) ? "true" : "false";
    case 3:
        return "\"" + std::get<std::string>(value) + "\"";
    default:
        return "-";
    }
}

// Collects log messages while alive.
class LogCapture {
public:
    // The message list is shared by all instances, so it is emptied here to drop what an earlier
    // capture left. Keep one capture alive at a time: a second would clear the first one's lines,
    // and the end of either stops the recording.
    LogCapture()
    {
        messages().clear();
        set_log_function(&record);
    }
    ~LogCapture() { set_log_function(nullptr); }
    const std::vector<std::string>& lines() const { return messages(); }

private:
    // Static because the logger calls a plain function, which has no instance to store into.
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void record(const std::string& message) { messages().push_back(message); }
};

// One line per layer and attribute; each attribute shows its link, its value and,
// for each state list, the value it shows under it.
class Dumper {
public:
    // The order of the lists is the order of the columns on each attribute line.
    explicit Dumper(std::vector<WStateNames> state_lists) : state_lists_(std::move(state_lists)) {}

    std::string dump(const WLayer& layer) const
    {
        std::string out;
        dump_layer(layer, 0, out);
        return out;
    }

private:
    // A resolved base prints its path, and one that is only named prints in parentheses, so "<<
    // (Box)" means the base is still unresolved. The qualified children() call is needed to see
    // attributes as well as layers, in their stored order.
    void dump_layer(const WLayer& layer, int depth, std::string& out) const
    {
        out += std::string(depth * 2, ' ') + "[" + (layer.object_name().empty() ? "root" : layer.object_name()) + "]";
        if (layer.base())
            out += " << " + layer.base()->path();
        else if (!layer.base_path().empty())
            out += " << (" + layer.base_path() + ")";
        out += "\n";
        for (const auto& child : layer.WObject::children()) {
            if (auto* a = dynamic_cast<const WAttribute*>(child.get()))
                dump_attribute(*a, depth + 1, out);
            else if (auto* l = dynamic_cast<const WLayer*>(child.get()))
                dump_layer(*l, depth + 1, out);
        }
    }

    // Starts with the link and the plain value, then asks the attribute for its value under each
    // state list. With the lists {Hover} and {Hover, Pressed} a line may read "Fill = 1 | Hover: 2
    // | Hover+Pressed: 2".
    void dump_attribute(const WAttribute& a, int depth, std::string& out) const
    {
        out += std::string(depth * 2, ' ') + a.object_name();
        if (const WLink* link = a.link()) {
            out += " -> " + link->path;
            out += link->target ? " @" + link->target->path() : (link->cyclic ? " (cyclic)" : " (unresolved)");
        }
        out += " = " + value_text(a.value());
        for (const auto& states : state_lists_) {
            std::string key;
            for (const auto& name : states)
                key += (key.empty() ? "" : "+") + name;
            out += " | " + key + ": " + value_text(a.value(states));
        }
        out += "\n";
        // State attributes go one level deeper with a leading dot and show only what they hold
        // themselves, so they can be compared with the looked-up columns above. Their own children
        // are not printed.
        for (const auto& child : a.WObject::children()) {
            if (auto* s = dynamic_cast<const WAttribute*>(child.get())) {
                out += std::string((depth + 1) * 2, ' ') + "." + s->object_name();
                if (const WLink* link = s->link())
                    out += " -> " + link->path + (link->target ? " @" + link->target->path() : " (unresolved)");
                out += " = " + value_text(s->value()) + "\n";
            }
        }
    }

    std::vector<WStateNames> state_lists_;
};

} // namespace object_tree
