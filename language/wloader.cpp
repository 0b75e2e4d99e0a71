#include "language/wloader.h"

#include "language/wlayer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace Wendra {

std::string flatten(const std::string& group, const std::string& name) {
    if (group.empty()) return name;
    std::string text;
    text.reserve(group.size() + 1 + name.size());
    text.append(group).append(1, '.').append(name);
    return text;
}

std::string join(const std::vector<std::string>& texts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) text += separator;
        text += texts[i];
    }
    return text;
}

std::string reference_path(const WReference& reference) {
    std::string text;
    for (const auto& name : reference.traversal) text.append(name).append(1, '/');
    text += flatten(reference.group, reference.name);
    return text;
}

std::vector<std::string> expand(const WName& name) {
    if (name.parts.empty()) return {};
    std::vector<std::string> texts{std::string()};
    for (const auto& alternatives : name.parts) {
        std::vector<std::string> next;
        next.reserve(texts.size() * alternatives.size());
        for (const auto& text : texts) {
            for (const auto& alternative : alternatives) {
                if (alternative.empty()) next.push_back(text);
                else if (text.empty()) next.push_back(alternative);
                else next.push_back(text + " " + alternative);
            }
        }
        texts = std::move(next);
    }
    std::erase_if(texts, [](const std::string& text) { return text.empty(); });
    return texts;
}

std::vector<std::vector<std::string>> expand_traversal(const std::vector<WName>& names) {
    std::vector<std::vector<std::string>> paths(1);
    for (const auto& name : names) {
        const auto texts = expand(name);
        std::vector<std::vector<std::string>> next;
        next.reserve(paths.size() * texts.size());
        for (const auto& path : paths) {
            for (const auto& text : texts) {
                next.push_back(path);
                next.back().push_back(text);
            }
        }
        paths = std::move(next);
    }
    return paths;
}

std::vector<WTarget> expand_declaration(const WDeclaration& declaration) {
    auto groups = expand(declaration.group);
    if (groups.empty()) groups.emplace_back();
    const auto names = expand(declaration.name);
    if (names.empty()) return {};
    std::vector<WTarget> targets;
    for (const auto& path : expand_traversal(declaration.traversal)) {
        for (const auto& group : groups) {
            for (const auto& name : names) targets.push_back(WTarget{path, flatten(group, name)});
        }
    }
    return targets;
}

std::string to_string(const WColor& color) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", color.alpha & 0xff, color.red & 0xff,
                  color.green & 0xff, color.blue & 0xff);
    return text;
}

namespace {

struct LiteralToValue {
    WValue operator()(std::monostate) const { return WValue(); }
    WValue operator()(bool value) const { return WValue(value); }
    WValue operator()(double value) const { return WValue(value); }
    WValue operator()(const std::string& value) const { return WValue(value); }
    WValue operator()(const WColor& value) const { return WValue(to_string(value)); }
};

std::string state_key(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return join(names, ":");
}

// The smallest name line of a state-set's items; 0 for an empty state-set.
std::uint64_t first_line(const WStateSet& set) {
    bool any = false;
    std::uint64_t line = 0;
    auto take = [&](std::uint64_t candidate) {
        if (!any || candidate < line) line = candidate;
        any = true;
    };
    for (const auto& node : set.attributes) take(node.declaration.name.line);
    for (const auto& group_set : set.group_sets) take(group_set.declaration.name.line);
    return line;
}

std::vector<Statement> ordered_statements(const WLayerNode& node) {
    std::vector<Statement> statements;
    statements.reserve(node.state_sets.size() + node.attributes.size() + node.layer_nodes.size() +
                       node.group_sets.size());
    for (std::size_t i = 0; i < node.state_sets.size(); ++i)
        statements.push_back({first_line(node.state_sets[i]), 0, i});
    for (std::size_t i = 0; i < node.attributes.size(); ++i)
        statements.push_back({node.attributes[i].declaration.name.line, 1, i});
    for (std::size_t i = 0; i < node.layer_nodes.size(); ++i)
        statements.push_back({node.layer_nodes[i].declaration.name.line, 2, i});
    for (std::size_t i = 0; i < node.group_sets.size(); ++i)
        statements.push_back({node.group_sets[i].declaration.name.line, 3, i});
    std::stable_sort(statements.begin(), statements.end(),
                     [](const Statement& a, const Statement& b) { return a.line < b.line; });
    return statements;
}

const std::vector<std::string> no_states;

} // namespace

WValue to_variant(const WLiteral& literal) { return std::visit(LiteralToValue{}, literal); }

WLoader::WLoader(WLayer* target) : target(target) {}

void WLoader::lower(const WLayerNode& root) {
    explicit_states.clear();
    lower_statements(root, target);
    explicit_states.clear();
}

void WLoader::lower_statements(const WLayerNode& node, WLayer* layer) {
    for (const auto& statement : ordered_statements(node)) {
        switch (statement.kind) {
        case 0: {
            const auto& set = node.state_sets[statement.index];
            for (const auto& attribute_node : set.attributes) {
                for (const auto& target_record : expand_declaration(attribute_node.declaration))
                    lower_attribute(attribute_node, target_record, layer, set.states);
            }
            for (const auto& group_set : set.group_sets) lower_group_set(group_set, layer, set.states);
            break;
        }
        case 1: {
            const auto& attribute_node = node.attributes[statement.index];
            for (const auto& target_record : expand_declaration(attribute_node.declaration))
                lower_attribute(attribute_node, target_record, layer, no_states);
            break;
        }
        case 2: {
            const auto& child = node.layer_nodes[statement.index];
            for (const auto& target_record : expand_declaration(child.declaration)) {
                WLayer* defined = this->layer(target_record.name, this->layer(target_record.path, layer));
                if (child.base) defined->set_base_path(reference_path(*child.base));
                lower_statements(child, defined);
            }
            break;
        }
        default:
            lower_group_set(node.group_sets[statement.index], layer, no_states);
            break;
        }
    }
}

void WLoader::lower_attribute(const WAttributeNode& node, const WTarget& target_record, WLayer* layer,
                              const std::vector<std::string>& state_names) {
    WAttribute* found = attribute(target_record.name, this->layer(target_record.path, layer));
    if (state_names.empty()) {
        apply(found, node.value);
        for (const auto& written : node.states) state(written, found, false);
    } else {
        state(WState{state_names, node.value}, found, true);
    }
}

void WLoader::lower_group_set(const WGroupSet& group_set, WLayer* layer,
                              const std::vector<std::string>& state_names) {
    const auto groups = expand(group_set.declaration.group);
    for (const auto& path : expand_traversal(group_set.declaration.traversal)) {
        for (const auto& group : groups) {
            for (const auto& node : group_set.attributes) {
                for (const auto& name : expand(node.declaration.name))
                    lower_attribute(node, WTarget{path, flatten(group, name)}, layer, state_names);
            }
        }
    }
}

void WLoader::state(const WState& state, WAttribute* attribute, bool state_set) {
    const std::string key = state_key(state.states);
    WAttribute* per_state = nullptr;
    // The last child of a name is the one the attribute's state map holds.
    const auto& children = attribute->WObject::children();
    for (auto it = children.rbegin(); it != children.rend() && !per_state; ++it) {
        if ((*it)->object_name() == key) per_state = dynamic_cast<WAttribute*>(it->get());
    }
    if (!per_state) per_state = wMake<WAttribute>(attribute, key);
    if (!state_set) {
        apply(per_state, state.value);
        explicit_states.insert(per_state);
    } else if (!explicit_states.contains(per_state)) {
        apply(per_state, state.value);
    }
}

void WLoader::apply(WAttribute* attribute, const WExpression& expression) {
    if (const auto* reference = std::get_if<WReference>(&expression)) {
        attribute->create_link(reference_path(*reference));
        return;
    }
    if (attribute->link()) attribute->break_link(false);
    attribute->set_value(to_variant(std::get<WLiteral>(expression)));
}

WLoader::ChildIndex& WLoader::index_of(WLayer* layer) {
    ChildIndex& index = indexes[layer];
    // A fresh index (version 0) is only valid for a layer without children, whose version is 0 too.
    if (index.version == layer->children_version()) return index;
    index.layers.clear();
    index.attributes.clear();
    for (const auto& child : layer->WObject::children()) {
        if (auto* child_layer = dynamic_cast<WLayer*>(child.get()))
            index.layers.emplace(child_layer->object_name(), child_layer);
        else if (auto* child_attribute = dynamic_cast<WAttribute*>(child.get()))
            index.attributes[child_attribute->object_name()] = child_attribute;
    }
    index.version = layer->children_version();
    return index;
}

WAttribute* WLoader::attribute(const std::string& name, WLayer* layer) {
    ChildIndex& index = index_of(layer);
    if (auto it = index.attributes.find(name); it != index.attributes.end()) return it->second;
    WAttribute* created = wMake<WAttribute>(layer, name);
    index.attributes.emplace(name, created);
    index.version = layer->children_version();
    return created;
}

WLayer* WLoader::layer(const std::string& name, WLayer* parent) {
    ChildIndex& index = index_of(parent);
    if (auto it = index.layers.find(name); it != index.layers.end()) return it->second;
    WLayer* created = wMake<WLayer>(parent, name);
    index.layers.emplace(name, created);
    index.version = parent->children_version();
    return created;
}

WLayer* WLoader::layer(const std::vector<std::string>& names, WLayer* parent) {
    WLayer* current = parent;
    for (const auto& name : names) current = layer(name, current);
    return current;
}

} // namespace Wendra
