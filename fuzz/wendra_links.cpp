// Drives the link API with operation sequences decoded from the input and checks
// that links and dependents stay consistent and nothing dangles.
#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wlogger.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace Wendra;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    // Gives 0 once the input is used up, so an operation cut short still gets all its operands.
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
    template <typename T>
    T* pick(const std::vector<T*>& list)
    {
        // The byte is consumed even when the list is empty, so how later bytes are decoded doesn't
        // depend on that. Null comes back only for an empty list.
        std::uint8_t byte = next();
        return list.empty() ? nullptr : list[byte % list.size()];
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

const char* const kNames[] = {"a", "b", "c", "A", "B", "A:B"};
// Mixes paths that the starting layers can satisfy with ones that lead nowhere, have no layer
// part, end in "/" or are empty.
const char* const kPaths[] = {"a", "b", "A", "L0/a", "L1/b", "L0/L3/c", "L1/L4/a", "Nowhere/a", "/a", "L0/", ""};
const char* const kBasePaths[] = {"L0", "L1", "L2", "L3", "L0/L3", "L1/L4", "Nope"};
const std::vector<std::vector<std::string>> kStates = {{}, {"A"}, {"B"}, {"A", "B"}, {"B", "A", "C"}};

void quiet(const std::string&) {}

// The root layer with everything below it, plus flat lists to pick from. The lists own nothing,
// and their pointers may dangle after a destroy until refresh runs.
struct Tree {
    WLayer root;
    std::vector<WLayer*> layers;
    std::vector<WAttribute*> attributes;

    Tree()
    {
        // This shape gives kPaths and kBasePaths real targets, such as L0/L3 and L1/L4.
        WLayer* l0 = wMake<WLayer>(&root, "L0");
        WLayer* l1 = wMake<WLayer>(&root, "L1");
        wMake<WLayer>(&root, "L2");
        wMake<WLayer>(l0, "L3");
        wMake<WLayer>(l1, "L4");
        refresh();
    }

    void refresh()
    {
        layers.clear();
        attributes.clear();
        // The root goes in first and the search appends after it. The destroy step relies on index
        // 0 being the root, and the list is never empty.
        layers.push_back(&root);
        WObject::find_children_helper<WLayer>(&root, layers, true);
        WObject::find_children_helper<WAttribute>(&root, attributes, true);
    }
};

[[noreturn]] void fail() { std::abort(); }

void check(const Tree& tree)
{
    // Pointers are looked up in these sets before they are followed, so a dangling one is reported
    // rather than read.
    const std::set<const WAttribute*> live(tree.attributes.begin(), tree.attributes.end());
    const std::set<const WLayer*> live_layers(tree.layers.begin(), tree.layers.end());
    for (const WAttribute* a : tree.attributes) {
        if (const WLink* link = a->link()) {
            // A link without a target is allowed: its path may not resolve.
            if (link->target) {
                if (!live.count(link->target) || link->cyclic)
                    fail();
                const auto deps = link->target->dependents(false);
                // Exactly one entry: none would mean the target doesn't know its dependent, two
                // that a link was registered twice. The loop below checks the opposite direction.
                if (std::count(deps.begin(), deps.end(), a) != 1)
                    fail();
            }
        }
        for (const WAttribute* d : a->dependents(false)) {
            if (!live.count(d) || !d->link() || d->link()->target != a)
                fail();
        }
        // Chains end: a cycle would walk more steps than there are attributes.
        std::size_t steps = 0;
        for (const WAttribute* c = a; c && c->link(); c = c->link()->target) {
            if (++steps > tree.attributes.size())
                fail();
        }
    }
    for (const WLayer* l : tree.layers) {
        std::size_t steps = 0;
        // The bases of n layers can form a chain of at most n - 1 steps, so more steps than layers
        // proves a loop.
        for (const WLayer* b = l->base(); b; b = b->base()) {
            if (!live_layers.count(b) || ++steps > tree.layers.size())
                fail();
        }
    }
}

void step(Tree& tree, Input& in)
{
    const std::uint8_t op = in.next() % 10;
    switch (op) {
    case 0: {  // a new attribute of a layer, or a per-state one
        // Keeps the tree small, since every step is followed by a check of all attributes.
        if (tree.attributes.size() >= 48)
            break;
        const std::uint8_t where = in.next();
        const char* name = kNames[in.next() % std::size(kNames)];
        // The low bit chooses between an attribute and a layer as owner, the other bits which one:
        // 5 means attribute 2 when there are at least three.
        WObject* owner = (where & 1) && !tree.attributes.empty()
                             ? static_cast<WObject*>(tree.attributes[(where >> 1) % tree.attributes.size()])
                             : tree.layers[(where >> 1) % tree.layers.size()];
        wMake<WAttribute>(owner, name);
        break;
    }
    case 1: {
        WAttribute* source = in.pick(tree.attributes);
        // May be the source itself or close a ring with earlier links; check then fails if a
        // cyclic link still has a target.
        WAttribute* target = in.pick(tree.attributes);
        if (source)
            source->create_link(target);
        break;
    }
    case 2: {
        WAttribute* source = in.pick(tree.attributes);
        const char* path = kPaths[in.next() % std::size(kPaths)];
        if (source)
            source->create_link(std::string(path));
        break;
    }
    case 3: {
        const bool notify = in.next() & 1;
        if (WAttribute* a = in.pick(tree.attributes))
            a->break_link(notify);
        break;
    }
    case 4: {
        // The low two bits choose the type and the rest the value: 13 gives type 1 and the number
        // 3.
        const std::uint8_t kind = in.next();
        WAttribute* a = in.pick(tree.attributes);
        if (!a)
            break;
        switch (kind % 4) {
        case 0: a->set_value(WValue()); break;
        case 1: a->set_value(static_cast<double>(kind >> 2)); break;
        case 2: a->set_value((kind >> 2) & 1 ? true : false); break;
        default: a->set_value(kNames[(kind >> 2) % std::size(kNames)]); break;
        }
        break;
    }
    case 5: {  // destroy an attribute or a layer (never the root)
        const std::uint8_t which = in.next();
        WObject* victim = nullptr;
        // Adding 1 skips the root at index 0. When only the root is left, an attribute is
        // destroyed instead.
        if ((which & 1) && tree.layers.size() > 1)
            victim = tree.layers[1 + (which >> 1) % (tree.layers.size() - 1)];
        else if (!tree.attributes.empty())
            victim = tree.attributes[(which >> 1) % tree.attributes.size()];
        if (victim)
            victim->parent()->destroy_child(victim);
        break;
    }
    case 6:
        tree.root.resolve_links();
        break;
    case 7: {  // reads go through the state cache
        const auto& states = kStates[in.next() % kStates.size()];
        if (WAttribute* a = in.pick(tree.attributes)) {
            // The results are dropped; reading matters because cached values must survive the
            // edits of later steps.
            a->as_if<double>(states);
            a->as_if<std::string>(states);
            a->has_states();
            a->value();
        }
        break;
    }
    case 8: {
        if (tree.layers.size() >= 16)
            break;
        WLayer* parent = in.pick(tree.layers);
        // Only six names exist, so siblings can share one and paths become ambiguous.
        wMake<WLayer>(parent, "L" + std::to_string(in.next() % 6));
        break;
    }
    default: {
        WLayer* l = in.pick(tree.layers);
        // The path may name the layer itself, one of its descendants or nothing, so base loops can
        // be requested; the walk in check must still end.
        l->set_base_path(kBasePaths[in.next() % std::size(kBasePaths)]);
        tree.root.resolve_bases();
        if (in.next() & 1)
            l->finalize();
        break;
    }
    }
    // Every case breaks to this point, because check reads both lists and would otherwise follow
    // pointers to destroyed objects.
    tree.refresh();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    set_log_function(&quiet);
    Tree tree;
    Input in(data, size);
    for (int steps = 0; !in.done() && steps < 256; ++steps) {
        step(tree, in);
        // Checked after each operation, so a failure points at the step that caused it.
        check(tree);
    }
    return 0;
}
