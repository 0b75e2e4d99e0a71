/*
 * Lowers a parsed layer node into layer and attribute objects below a target layer. A declaration
 * may offer alternatives for each part of its names, so it is first expanded into records of a
 * path and a flattened name; each record is then looked up or created in the object tree and given
 * its value, link, base path or state. The walk follows line order and recurses into child layers.
 * lowering_size and lowering_cost go over the same nodes with saturating arithmetic and expand
 * nothing, so they have to follow any change to the expansion rules.
 */
#include "language/wloader.h"

#include "language/wattribute_p.h"
#include "language/wlayer.h"
#include "language/wobject_p.h"

#include <algorithm>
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

// Builds the text form of a reference: traversal a, b with group g and name n gives "a/b/g.n". The
// size is summed first, one extra byte per separator, so that the text is allocated once.
std::string reference_path(const WReference& reference) {
    std::size_t size = reference.name.size() + (reference.group.empty() ? 0 : reference.group.size() + 1);
    for (const auto& name : reference.traversal) size += name.size() + 1;
    std::string text;
    text.reserve(size);
    for (const auto& name : reference.traversal) text.append(name).append(1, '/');
    text += flatten(reference.group, reference.name);
    return text;
}

namespace {

// Also true for a name without parts, which append_words turns into no text. A part without
// alternatives makes it false; the general expansion then yields nothing.
bool has_single_alternatives(const WName& name) {
    for (const auto& alternatives : name.parts) {
        if (alternatives.size() != 1) return false;
    }
    return true;
}

// Appends the one text of a name of plain words, as expand() gives it.
void append_words(const WName& name, std::string& text) {
    // The text may already hold a group prefix, so blanks are placed by comparing with the
    // starting size and not by testing for an empty text: "g." with the words a and b becomes "g.a
    // b".
    const std::size_t start = text.size();
    for (const auto& alternatives : name.parts) {
        const std::string& word = alternatives.front();
        if (word.empty()) continue;
        if (text.size() > start) text += ' ';
        text += word;
    }
}

// The common case of plain words, without building every intermediate list.
std::vector<std::string> expand_words(const WName& name) {
    std::string text;
    append_words(name, text);
    // A name made only of empty words stands for no text, in line with expand(), which drops empty
    // results.
    if (text.empty()) return {};
    return {std::move(text)};
}

bool is_plain(const WDeclaration& declaration) {
    return declaration.traversal.empty() && has_single_alternatives(declaration.group) &&
           has_single_alternatives(declaration.name);
}

// Calls visit for each record of expand_declaration(declaration), in order;
// a plain declaration is flattened straight into one record.
template <typename Visit>
void for_each_target(const WDeclaration& declaration, Visit&& visit) {
    if (!is_plain(declaration)) {
        for (const auto& target : expand_declaration(declaration)) visit(target);
        return;
    }
    WTarget target;
    append_words(declaration.group, target.name);
    // The size of the group is kept to recognize a name that adds nothing. Group g makes the text
    // "g.", of size 2; if it still has size 1 + 1 after the name was appended, there is no record.
    // Without a group the same test compares with 0.
    const std::size_t group_size = target.name.size();
    if (group_size > 0) target.name += '.';
    append_words(declaration.name, target.name);
    if (target.name.size() == group_size + (group_size > 0 ? 1 : 0)) return; // the name expands to nothing
    visit(target);
}

} // namespace

std::vector<std::string> expand(const WName& name) {
    if (name.parts.empty()) return {};
    if (has_single_alternatives(name)) return expand_words(name);
    // Starts from one empty text and extends every text by every alternative of the next part, so
    // the first part varies slowest. The parts {a, b} and {"", c} give "a", "a c", "b", "b c": an
    // empty alternative leaves the text as it is, without a blank.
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
    // Only a text for which every part chose an empty alternative is still empty here.
    std::erase_if(texts, [](const std::string& text) { return text.empty(); });
    return texts;
}

std::vector<std::vector<std::string>> expand_traversal(const std::vector<WName>& names) {
    // The single empty path stands for the starting layer itself, so no traversal still gives one
    // result. A name that expands to nothing leaves no paths, and the declaration then produces no
    // records.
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
    // Most declarations are one plain name: skip the combination lists.
    if (is_plain(declaration)) {
        auto names = expand_words(declaration.name);
        if (names.empty()) return {};
        auto groups = expand_words(declaration.group);
        std::vector<WTarget> targets(1);
        targets.front().name = groups.empty() ? std::move(names.front()) : flatten(groups.front(), names.front());
        return targets;
    }
    auto groups = expand(declaration.group);
    // A missing group must not cancel the declaration, so it counts as one empty group and
    // flatten() then returns the bare name. Group sets differ: there an empty expansion lowers
    // nothing.
    if (groups.empty()) groups.emplace_back();
    const auto names = expand(declaration.name);
    if (names.empty()) return {};
    std::vector<WTarget> targets;
    // Paths vary slowest and names fastest. Records are lowered in this order, so when two of them
    // are equal the later one is applied last.
    for (const auto& path : expand_traversal(declaration.traversal)) {
        for (const auto& group : groups) {
            for (const auto& name : names) targets.push_back(WTarget{path, flatten(group, name)});
        }
    }
    return targets;
}

std::string to_string(const WColor& color) {
    // "#%02x%02x%02x%02x", written out by hand: formatting is a hot spot of lowering.
    static constexpr char hex[] = "0123456789abcdef";
    // All nine characters start as "#"; the first stays and the loop overwrites the other eight.
    std::string text(9, '#');
    std::size_t at = 1;
    // Alpha comes first, and only the low eight bits of a channel count. Alpha 255, red 16, green
    // 0 and blue 10 give "#ff10000a".
    for (const std::int32_t channel : {color.alpha, color.red, color.green, color.blue}) {
        text[at++] = hex[(channel >> 4) & 0xf];
        text[at++] = hex[channel & 0xf];
    }
    return text;
}

namespace {

struct LiteralToValue {
    WValue operator()(std::monostate) const { return WValue(); }
    WValue operator()(bool value) const { return WValue(value); }
    WValue operator()(double value) const { return WValue(value); }
    WValue operator()(const std::string& value) const { return WValue(value); }
    // Colors have no value kind of their own here; they are stored as their "#" text with alpha
    // first.
    WValue operator()(const WColor& value) const { return WValue(to_string(value)); }
};

// Sorting makes the key independent of the order in which the states were written, so "b" with "a"
// and "a" with "b" both give "a:b" and reach the same state attribute.
std::string state_key(const std::vector<std::string>& written) {
    if (written.size() == 1) return written.front();
    std::vector<std::string> names = written;
    std::sort(names.begin(), names.end());
    return join(names, ":");
}

// The smallest name line of a state-set's items; 0 for an empty state-set.
std::uint64_t first_line(const WStateSet& set) {
    // The flag tells whether a line was taken yet; without it the initial 0 would win over every
    // real line.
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
    // The second field is the kind that lower_statements switches on: 0 for state-sets, 1
    // attributes, 2 child layers and 3 group sets. Changing a number here means changing its case
    // there, and also changes which statement goes first on a shared line.
    for (std::size_t i = 0; i < node.state_sets.size(); ++i)
        statements.push_back({first_line(node.state_sets[i]), 0, i});
    for (std::size_t i = 0; i < node.attributes.size(); ++i)
        statements.push_back({node.attributes[i].declaration.name.line, 1, i});
    for (std::size_t i = 0; i < node.layer_nodes.size(); ++i)
        statements.push_back({node.layer_nodes[i].declaration.name.line, 2, i});
    for (std::size_t i = 0; i < node.group_sets.size(); ++i)
        statements.push_back({node.group_sets[i].declaration.name.line, 3, i});
    // Stable by line: statements are collected by kind, each kind in list
    // order, so (kind, index) is the collection order and breaks ties. Unlike
    // stable_sort, sort needs no buffer.
    std::sort(statements.begin(), statements.end(), [](const Statement& a, const Statement& b) {
        if (a.line != b.line) return a.line < b.line;
        if (a.kind != b.kind) return a.kind < b.kind;
        return a.index < b.index;
    });
    return statements;
}

// An empty list of state names is how lower_attribute recognizes a value written outside a
// state-set.
const std::vector<std::string> no_states;

// Sums and products stop at this value. Wrapping around would let a huge expansion look small:
// 2^40 times 2^40 would come out as 0 in 64 bits.
constexpr std::uint64_t saturated = UINT64_MAX;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > saturated - b ? saturated : a + b; }

std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
    // Besides giving the right product, this keeps the division below from dividing by zero.
    if (a == 0 || b == 0) return 0;
    return a > saturated / b ? saturated : a * b;
}

// An upper bound of expand(name).size(): empty texts are not subtracted.
std::uint64_t expansion_size(const WName& name) {
    if (name.parts.empty()) return 0;
    std::uint64_t size = 1;
    for (const auto& alternatives : name.parts) size = multiply(size, alternatives.size());
    return size;
}

std::uint64_t traversal_size(const std::vector<WName>& names) {
    std::uint64_t size = 1;
    for (const auto& name : names) size = multiply(size, expansion_size(name));
    return size;
}

std::uint64_t declaration_size(const WDeclaration& declaration) {
    // At least one group, as expand_declaration puts in an empty group where there is none.
    const std::uint64_t groups = std::max<std::uint64_t>(1, expansion_size(declaration.group));
    return multiply(multiply(traversal_size(declaration.traversal), groups), expansion_size(declaration.name));
}

std::uint64_t group_set_size(const WGroupSet& group_set) {
    std::uint64_t names = 0;
    for (const auto& node : group_set.attributes) names = add(names, expansion_size(node.declaration.name));
    // The group factor is not raised to one here, because a group set whose group expands to
    // nothing produces no records. The names of all its attributes are summed, since each is
    // combined with every path and group.
    return multiply(multiply(traversal_size(group_set.declaration.traversal),
                             expansion_size(group_set.declaration.group)),
                    names);
}

// How many texts a name or traversal stands for, and their bytes together:
// upper bounds (empty texts are not subtracted, a blank or "/" is counted
// after every text).
struct Expansion {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

Expansion name_expansion(const WName& name) {
    if (name.parts.empty()) return {};
    // For the parts {a, bb} and {c}: the first has length 3 and 2 choices, giving 0 + 3 + 2 = 5
    // bytes and count 2; the second adds 2 letters and 2 blanks, giving 9 bytes. The real texts "a
    // c" and "bb c" hold 7, the bound being higher by one closing blank each.
    Expansion expansion{1, 0};
    for (const auto& alternatives : name.parts) {
        std::uint64_t length = 0;
        for (const auto& alternative : alternatives) length = add(length, alternative.size());
        const std::uint64_t choices = alternatives.size();
        // Each text so far, extended by each alternative and a blank.
        expansion.bytes = add(add(multiply(expansion.bytes, choices), multiply(expansion.count, length)),
                              multiply(expansion.count, choices));
        expansion.count = multiply(expansion.count, choices);
    }
    return expansion;
}

Expansion traversal_expansion(const std::vector<WName>& names) {
    // One path of no bytes, matching the single empty path that expand_traversal starts from.
    Expansion paths{1, 0};
    for (const auto& name : names) {
        const Expansion texts = name_expansion(name);
        // Every path so far is repeated for each text, and every text, with a slash, for each
        // path.
        paths.bytes = add(multiply(paths.bytes, texts.count), multiply(paths.count, add(texts.bytes, texts.count)));
        paths.count = multiply(paths.count, texts.count);
    }
    return paths;
}

// Bytes of the paths and names of every record for these paths, groups and
// names, at least one per record.
std::uint64_t records_cost(const Expansion& paths, const WName& group, const Expansion& names) {
    Expansion groups = name_expansion(group);
    // Declarations without a group still produce records, so the count must not stay 0 and wipe
    // out the products below.
    if (groups.count == 0) groups = {1, 0};
    const std::uint64_t records = multiply(multiply(paths.count, groups.count), names.count);
    // Each kind of text is weighted by how often the combinations repeat it; groups get one more
    // byte for the dot. With no traversal, group g and name n, this is 0 + 3 + 2 bytes plus 1
    // record, so 6 for "g.n".
    std::uint64_t bytes = multiply(multiply(paths.bytes, groups.count), names.count);
    bytes = add(bytes, multiply(multiply(paths.count, add(groups.bytes, groups.count)), names.count));
    bytes = add(bytes, multiply(multiply(paths.count, groups.count), names.bytes));
    return add(bytes, records);
}

std::uint64_t declaration_cost(const WDeclaration& declaration) {
    return records_cost(traversal_expansion(declaration.traversal), declaration.group,
                        name_expansion(declaration.name));
}

std::uint64_t group_set_cost(const WGroupSet& group_set) {
    Expansion names;
    for (const auto& node : group_set.attributes) {
        const Expansion one = name_expansion(node.declaration.name);
        names = {add(names.count, one.count), add(names.bytes, one.bytes)};
    }
    Expansion groups = name_expansion(group_set.declaration.group);
    // This has to be settled before records_cost, which would take a count of 0 for a missing
    // group and charge for one.
    if (groups.count == 0) return 0; // a group that expands to nothing lowers nothing
    return records_cost(traversal_expansion(group_set.declaration.traversal), group_set.declaration.group, names);
}

} // namespace

std::uint64_t lowering_cost(const WLayerNode& node) {
    std::uint64_t cost = 0;
    for (const auto& set : node.state_sets) {
        for (const auto& attribute_node : set.attributes) cost = add(cost, declaration_cost(attribute_node.declaration));
        for (const auto& group_set : set.group_sets) cost = add(cost, group_set_cost(group_set));
    }
    for (const auto& attribute_node : node.attributes) cost = add(cost, declaration_cost(attribute_node.declaration));
    for (const auto& child : node.layer_nodes) {
        // The child's body is lowered once per record of its declaration.
        cost = add(cost, declaration_cost(child.declaration));
        // Nesting multiplies: a child declared with 3 names and a body costing 10 adds 30 on top
        // of its own declaration. This product is what grows exponentially with depth, hence the
        // saturation.
        cost = add(cost, multiply(declaration_size(child.declaration), lowering_cost(child)));
    }
    for (const auto& group_set : node.group_sets) cost = add(cost, group_set_cost(group_set));
    return cost;
}

WValue to_variant(const WLiteral& literal) { return std::visit(LiteralToValue{}, literal); }

std::uint64_t lowering_size(const WLayerNode& node) {
    std::uint64_t size = 0;
    for (const auto& set : node.state_sets) {
        for (const auto& attribute_node : set.attributes) size = add(size, declaration_size(attribute_node.declaration));
        for (const auto& group_set : set.group_sets) size = add(size, group_set_size(group_set));
    }
    for (const auto& attribute_node : node.attributes) size = add(size, declaration_size(attribute_node.declaration));
    // A child counts as itself plus its body, once for each layer it defines: 2 names and a body
    // of 5 give 2 * (1 + 5) = 12.
    for (const auto& child : node.layer_nodes)
        size = add(size, multiply(declaration_size(child.declaration), add(1, lowering_size(child))));
    for (const auto& group_set : node.group_sets) size = add(size, group_set_size(group_set));
    return size;
}

WLoader::WLoader(WLayer* target) : target(target) {}

void WLoader::lower(const WLayerNode& root) {
    // Explicit state values have priority within one run only. Clearing before and after also
    // means that no attribute pointers are kept once the run is over.
    explicit_states.clear();
    lower_statements(root, target);
    explicit_states.clear();
}

void WLoader::lower_statements(const WLayerNode& node, WLayer* layer) {
    // Line order matters because values are applied as they come: when an attribute is written
    // twice in a layer, the later line is the one that stays.
    for (const auto& statement : ordered_statements(node)) {
        switch (statement.kind) {
        case 0: {
            const auto& set = node.state_sets[statement.index];
            // Within a state-set the single attributes go first and the group sets after them,
            // whatever their lines; only the set as a whole is placed by line.
            for (const auto& attribute_node : set.attributes) {
                for_each_target(attribute_node.declaration, [&](const WTarget& target_record) {
                    lower_attribute(attribute_node, target_record, layer, set.states);
                });
            }
            for (const auto& group_set : set.group_sets) lower_group_set(group_set, layer, set.states);
            break;
        }
        case 1: {
            const auto& attribute_node = node.attributes[statement.index];
            for_each_target(attribute_node.declaration, [&](const WTarget& target_record) {
                lower_attribute(attribute_node, target_record, layer, no_states);
            });
            break;
        }
        case 2: {
            const auto& child = node.layer_nodes[statement.index];
            for_each_target(child.declaration,
                            [&](const WTarget& target_record) { lower_layer(child, target_record, layer); });
            break;
        }
        default:
            lower_group_set(node.group_sets[statement.index], layer, no_states);
            break;
        }
    }
}

void WLoader::lower_layer(const WLayerNode& node, const WTarget& target_record, WLayer* layer) {
    // The inner call walks the path, creating what is missing, and the outer one finds or creates
    // the layer itself. A layer defined twice is therefore continued, not duplicated.
    WLayer* defined = this->layer(target_record.name, this->layer(target_record.path, layer));
    // The base is handed over as a path and not looked up here, so it may name a layer that is
    // lowered later. A repeated definition without a base leaves an earlier base path in place.
    if (node.base) defined->set_base_path(reference_path(*node.base));
    lower_statements(node, defined);
}

void WLoader::lower_attribute(const WAttributeNode& node, const WTarget& target_record, WLayer* layer,
                              const std::vector<std::string>& state_names) {
    // The attribute is created even when only a state value is given, since the state attribute
    // needs it as its parent.
    WAttribute* found = attribute(target_record.name, this->layer(target_record.path, layer));
    if (state_names.empty()) {
        apply(found, node.value);
        // States written directly below an attribute are marked as not coming from a state-set,
        // which gives them priority in apply_state.
        for (const auto& written : node.states) state(written, found, false);
    } else {
        apply_state(state_names, node.value, found, true);
    }
}

void WLoader::lower_group_set(const WGroupSet& group_set, WLayer* layer,
                              const std::vector<std::string>& state_names) {
    if (group_set.declaration.traversal.empty() && has_single_alternatives(group_set.declaration.group)) {
        lower_plain_group_set(group_set, layer, state_names);
        return;
    }
    // No empty group is put in here: with no group texts the loops below do nothing, as
    // group_set_size and group_set_cost assume.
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

// A group of plain words and no traversal: one group text, one empty path,
// so the records are made without the combination lists.
void WLoader::lower_plain_group_set(const WGroupSet& group_set, WLayer* layer,
                                    const std::vector<std::string>& state_names) {
    WTarget target_record;
    append_words(group_set.declaration.group, target_record.name);
    if (target_record.name.empty()) return; // the group expands to nothing
    target_record.name += '.';
    // One record serves all attributes: its name is cut back to the prefix before each new one.
    // With group g the prefix is "g." and its size 2, so "g.a" shrinks to "g." and becomes "g.b".
    const std::size_t prefix = target_record.name.size();
    for (const auto& node : group_set.attributes) {
        if (!has_single_alternatives(node.declaration.name)) {
            for (const auto& name : expand(node.declaration.name)) {
                target_record.name.resize(prefix);
                target_record.name += name;
                lower_attribute(node, target_record, layer, state_names);
            }
            continue;
        }
        target_record.name.resize(prefix);
        append_words(node.declaration.name, target_record.name);
        // A name that added nothing after the dot is skipped.
        if (target_record.name.size() > prefix) lower_attribute(node, target_record, layer, state_names);
    }
}

void WLoader::state(const WState& state, WAttribute* attribute, bool state_set) {
    apply_state(state.states, state.value, attribute, state_set);
}

void WLoader::apply_state(const std::vector<std::string>& names, const WExpression& value, WAttribute* attribute,
                          bool state_set) {
    const std::string key = state_key(names);
    // The last child of a name is the one the attribute's state map holds.
    WAttribute* per_state = detail::last_child_attribute(attribute, key);
    if (!per_state) per_state = wMake<WAttribute>(attribute, key);
    // A value written below the attribute beats one from a state-set, in whichever order they
    // come. If the state-set comes first, its value is overwritten; if it comes later, the entry
    // in explicit_states makes it skip. Between two values of the same origin, the later one
    // stays.
    if (!state_set) {
        apply(per_state, value);
        explicit_states.insert(per_state);
    } else if (!explicit_states.contains(per_state)) {
        apply(per_state, value);
    }
}

void WLoader::apply(WAttribute* attribute, const WExpression& expression) {
    if (const auto* reference = std::get_if<WReference>(&expression)) {
        attribute->create_link(reference_path(*reference));
        return;
    }
    // The attribute may have been lowered before as a reference. The link is removed before the
    // literal is stored, so that the attribute ends up with a value of its own.
    if (attribute->link()) attribute->break_link(false);
    attribute->set_value(to_variant(std::get<WLiteral>(expression)));
}

WAttribute* WLoader::attribute(const std::string& name, WLayer* layer) {
    // Reusing an existing attribute is what lets a later statement change it instead of adding a
    // second one of the same name.
    if (WAttribute* found = layer->find_attribute(name)) return found;
    return wMake<WAttribute>(layer, name);
}

WLayer* WLoader::layer(const std::string& name, WLayer* parent) {
    // Only direct children are searched, so an equally named layer elsewhere in the tree is not
    // picked up.
    if (WLayer* found = parent->find_child_layer(name)) return found;
    return wMake<WLayer>(parent, name);
}

WLayer* WLoader::layer(const std::vector<std::string>& names, WLayer* parent) {
    // An empty list returns the parent itself, which is how a declaration without traversal stays
    // in its own layer. Otherwise each step goes one level down and creates the layers that do not
    // exist yet.
    WLayer* current = parent;
    for (const auto& name : names) current = layer(name, current);
    return current;
}

} // namespace Wendra
