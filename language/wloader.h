#pragma once

#include "language/wattribute.h"
#include "language/wparser.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Wendra {

class WLayer;
class WObject;

// One expanded declaration: the layers to walk, then the flattened name.
struct WTarget {
    std::vector<std::string> path;
    std::string name;
};

// Orders the statements of one layer node by source line.
struct Statement {
    std::uint64_t line = 0;
    std::int32_t kind = 0; // 0 state-set, 1 attribute, 2 layer definition, 3 group-set
    std::size_t index = 0;
};

std::string flatten(const std::string& group, const std::string& name);
std::string join(const std::vector<std::string>& texts, const std::string& separator);
std::string reference_path(const WReference& reference);
std::vector<std::string> expand(const WName& name);
std::vector<std::vector<std::string>> expand_traversal(const std::vector<WName>& names);
std::vector<WTarget> expand_declaration(const WDeclaration& declaration);
std::string to_string(const WColor& color);
WValue to_variant(const WLiteral& literal);

// How many expanded declarations lowering the node processes, nested layer
// bodies included; saturates instead of overflowing. Alternatives multiply,
// so a short line can stand for more declarations than memory can hold.
std::uint64_t lowering_size(const WLayerNode& node);

// The bytes of the paths and names that lowering the node produces, each
// record's path relative to the layer it is lowered into, nested bodies once
// per record of their layer, and at least one per record; an upper bound that
// saturates. Lowering work and the objects it can create grow with it.
std::uint64_t lowering_cost(const WLayerNode& node);

// Lowers parse trees into the layer tree below one target layer. Later
// statements about the same layer or attribute add to or override earlier ones.
class WLoader {
public:
    explicit WLoader(WLayer* target);

    void lower(const WLayerNode& root);

    void lower_statements(const WLayerNode& node, WLayer* layer);
    void lower_attribute(const WAttributeNode& node, const WTarget& target, WLayer* layer,
                         const std::vector<std::string>& state_names);
    void lower_group_set(const WGroupSet& group_set, WLayer* layer,
                         const std::vector<std::string>& state_names);
    void state(const WState& state, WAttribute* attribute, bool state_set);
    void apply(WAttribute* attribute, const WExpression& expression);
    WAttribute* attribute(const std::string& name, WLayer* layer);
    WLayer* layer(const std::string& name, WLayer* parent);
    WLayer* layer(const std::vector<std::string>& names, WLayer* parent);

private:
    void apply_state(const std::vector<std::string>& names, const WExpression& value, WAttribute* attribute,
                     bool state_set);
    void lower_layer(const WLayerNode& node, const WTarget& target_record, WLayer* layer);
    void lower_plain_group_set(const WGroupSet& group_set, WLayer* layer, const std::vector<std::string>& state_names);

    WLayer* target;
    std::set<WAttribute*> explicit_states;
};

} // namespace Wendra
