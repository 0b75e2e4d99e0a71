#include "language/wlayer.h"

#include "language/wattribute.h"
#include "language/wlimits.h"
#include "language/wobject_p.h"
#include "language/wpool_p.h"
#include "language/wsmalllist_p.h"

#include <algorithm>
#include <functional>

namespace Wendra {

namespace {

// Open-addressing table from a child's name to the first and last child layer
// and the last attribute of that name. It views the names of the children
// themselves, so it is only read while the children and their names are the
// ones it was filled from.
class ChildNames {
public:
    struct Entry {
        std::size_t hash = 0;
        std::string_view name;
        WLayer* first_layer = nullptr;
        WLayer* last_layer = nullptr;
        WAttribute* last_attribute = nullptr;
    };

    void clear()
    {
        std::fill(entries_.begin(), entries_.end(), Entry{});
        size_ = 0;
    }

    void add(std::string_view name, WLayer* layer, WAttribute* attribute)
    {
        if ((size_ + 1) * 2 > entries_.size())
            grow();
        const std::size_t hash = hash_of(name);
        Entry& entry = entries_[slot_of(name, hash)];
        if (!used(entry)) {
            entry.hash = hash;
            entry.name = name;
            ++size_;
        }
        if (layer) {
            if (!entry.first_layer)
                entry.first_layer = layer;
            entry.last_layer = layer;
        }
        if (attribute)
            entry.last_attribute = attribute;
    }

    const Entry* find(std::string_view name) const
    {
        if (entries_.empty())
            return nullptr;
        const Entry& entry = entries_[slot_of(name, hash_of(name))];
        return used(entry) ? &entry : nullptr;
    }

private:
    static bool used(const Entry& entry) { return entry.first_layer || entry.last_attribute; }
    // FNV-1a: names are short, and a wide layer is asked for a name per declaration and link.
    static std::size_t hash_of(std::string_view name)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (const char c : name)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return static_cast<std::size_t>(hash ^ (hash >> 29));
    }

    std::size_t slot_of(std::string_view name, std::size_t hash) const
    {
        const std::size_t mask = entries_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Entry& entry = entries_[i];
            if (!used(entry) || (entry.hash == hash && entry.name == name))
                return i;
        }
    }

    void grow()
    {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(std::max<std::size_t>(32, old.size() * 2), Entry{});
        const std::size_t mask = entries_.size() - 1;
        for (const Entry& entry : old) {
            if (!used(entry))
                continue;
            std::size_t i = entry.hash & mask;
            while (used(entries_[i]))
                i = (i + 1) & mask;
            entries_[i] = entry;
        }
    }

    std::vector<Entry> entries_;  // a power of two, at most half full
    std::size_t size_ = 0;
};

// Children lists up to this long are scanned; longer ones get a name table.
constexpr std::size_t scan_limit = 32;

// The pieces of a "/"-separated path as split() cuts them, one at a time:
// a separator at the end adds no piece, the empty text has none.
class PathPieces {
public:
    explicit PathPieces(std::string_view path) : rest_(path), done_(path.empty())
    {
        if (!rest_.empty() && rest_.back() == '/')
            rest_.remove_suffix(1);
    }

    bool next(std::string_view& piece)
    {
        if (done_)
            return false;
        const std::size_t cut = rest_.find('/');
        piece = rest_.substr(0, cut);
        if (cut == std::string_view::npos)
            done_ = true;
        else
            rest_.remove_prefix(cut + 1);
        return true;
    }

private:
    std::string_view rest_;
    bool done_;
};

} // namespace

struct WLayer::Impl {
    WLayer* base = nullptr;
    detail::NameRef base_path;
    std::uint32_t derived_slot = 0;  // our place in our base's list

    // The layers based on this one, so that they let go of it when it dies;
    // a leaving layer leaves a hole (null), squeezed out once holes are the
    // majority. Made by the first such layer.
    struct Derived {
        std::vector<WLayer*> list;
        std::size_t holes = 0;
    };
    // What only wide layers and bases need, in the object's extra.
    struct Extra : detail::ObjectExtra {
        // The attribute cache and the child-layer index of wide layers in one
        // table, valid for one children version and rename count; appended
        // children are entered without a rebuild.
        ChildNames names;
        std::uint64_t names_version = ~std::uint64_t{0};
        std::size_t names_count = 0;
        std::uint64_t names_renames = 0;
        std::unique_ptr<Derived> derived;
    };
    static Extra* extra(const WLayer* layer) { return static_cast<Extra*>(detail::extra_of(layer)); }
    static Extra& made_extra(const WLayer* layer) { return static_cast<Extra&>(detail::made_extra(layer)); }

    // The table, brought up to date with the children; null for short lists.
    static const ChildNames* names_of(const WLayer* layer)
    {
        // Inline for the common answers: a short list, or a table still current.
        if (layer->WObject::children().size() <= scan_limit)
            return nullptr;
        const Extra* d = extra(layer);
        if (d && d->names_version == layer->children_version() && d->names_renames == detail::child_renames())
            return &d->names;
        return refresh_names(layer);
    }
    static const ChildNames* refresh_names(const WLayer* layer);
    static WLayer* child_layer(const WLayer* layer, std::string_view name);
    static WLayer* last_child_layer(const WLayer* layer, std::string_view name);
    static WAttribute* last_attribute(const WLayer* layer, std::string_view name);
    static WLayer* walk(const WLayer* layer, std::string_view path);

    // Every change of the base goes through here, so a destroyed base never dangles.
    static void set_base(WLayer* layer, WLayer* base);
    static bool acceptable(const WLayer* layer, const WLayer* candidate);
    // Whether a layer based on base would have a longer chain than allowed.
    static bool chain_too_long(const WLayer* base);
    static void merge_from(WLayer* base, WLayer* target);
    // missing_layers: the base's child layers the target lacks, copied after.
    static void merge_attributes(WLayer* base, WLayer* target, std::size_t missing_layers);
    static void finish_merge(WLayer* base, WLayer* target, detail::SmallList<WLayer>& inherited,
                             std::vector<WObject*>& order);
    // A layer of the source's name, base and attributes, without child layers.
    static std::unique_ptr<WLayer> shallow_copy(const WLayer* source);
};

std::unique_ptr<detail::ObjectExtra> detail::make_layer_extra() { return std::make_unique<WLayer::Impl::Extra>(); }

void WLayer::Impl::set_base(WLayer* layer, WLayer* base)
{
    Impl& d = *layer->d_;
    if (d.base == base)
        return;
    detail::note_tree_edit();
    if (d.base) {
        Derived& left = *extra(d.base)->derived;
        left.list[d.derived_slot] = nullptr;
        if (++left.holes * 2 > left.list.size() && !detail::quiet_teardown()) {
            std::erase(left.list, nullptr);
            for (std::size_t i = 0; i < left.list.size(); ++i)
                left.list[i]->d_->derived_slot = static_cast<std::uint32_t>(i);
            left.holes = 0;
        }
    }
    d.base = base;
    if (base) {
        auto& joined = made_extra(base).derived;
        if (!joined)
            joined = std::make_unique<Derived>();
        d.derived_slot = static_cast<std::uint32_t>(joined->list.size());
        joined->list.push_back(layer);
    }
}

// A candidate is refused when its base chain holds the layer or one of its
// ancestors, which keeps the base graph acyclic, or when the chain is already
// as long as a chain may be.
bool WLayer::Impl::acceptable(const WLayer* layer, const WLayer* candidate)
{
    detail::SmallList<const WLayer> ancestors;
    for (const WLayer* self = layer; self; self = self->parent())
        ancestors.push_back(self);
    std::sort(ancestors.begin(), ancestors.end(), std::less<const WLayer*>());
    std::size_t links = 0;
    for (const WLayer* link = candidate; link; link = link->base()) {
        if (++links >= limits::max_base_chain)
            return false;
        if (std::binary_search(ancestors.begin(), ancestors.end(), link, std::less<const WLayer*>()))
            return false;
    }
    return true;
}

bool WLayer::Impl::chain_too_long(const WLayer* base)
{
    std::size_t links = 0;
    for (const WLayer* link = base; link; link = link->base()) {
        if (++links >= limits::max_base_chain)
            return true;
    }
    return false;
}

const ChildNames* WLayer::Impl::refresh_names(const WLayer* layer)
{
    const auto& children = layer->WObject::children();
    Extra& d = made_extra(layer);
    const std::uint64_t version = layer->children_version();
    const std::uint64_t renames = detail::child_renames();
    // Only appends grow the list by one per version step, so such a difference
    // means the new children are the last ones and the rest is unchanged.
    const bool appended = d.names_renames == renames && d.names_version != ~std::uint64_t{0} &&
                          children.size() > d.names_count &&
                          version - d.names_version == children.size() - d.names_count;
    std::size_t from = d.names_count;
    if (!appended) {
        d.names.clear();
        from = 0;
    }
    for (std::size_t i = from; i < children.size(); ++i) {
        WObject* child = children[i].get();
        if (auto* child_layer = detail::object_cast<WLayer>(child))
            d.names.add(child->object_name(), child_layer, nullptr);
        else if (auto* attribute = detail::object_cast<WAttribute>(child))
            d.names.add(child->object_name(), nullptr, attribute);
    }
    d.names_version = version;
    d.names_count = children.size();
    d.names_renames = renames;
    return &d.names;
}

WLayer* WLayer::Impl::child_layer(const WLayer* layer, std::string_view name)
{
    if (const ChildNames* names = names_of(layer)) {
        const ChildNames::Entry* entry = names->find(name);
        return entry ? entry->first_layer : nullptr;
    }
    // The kind is tested first: it is one byte beside the name.
    for (const auto& child : detail::data(layer).children) {
        auto* found = detail::object_cast<WLayer>(child.get());
        if (found && detail::data(found).object_name == name)
            return found;
    }
    return nullptr;
}

WLayer* WLayer::Impl::last_child_layer(const WLayer* layer, std::string_view name)
{
    if (const ChildNames* names = names_of(layer)) {
        const ChildNames::Entry* entry = names->find(name);
        return entry ? entry->last_layer : nullptr;
    }
    const auto& children = detail::data(layer).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* found = detail::object_cast<WLayer>(it->get());
        if (found && detail::data(found).object_name == name)
            return found;
    }
    return nullptr;
}

WAttribute* WLayer::Impl::last_attribute(const WLayer* layer, std::string_view name)
{
    if (const ChildNames* names = names_of(layer)) {
        const ChildNames::Entry* entry = names->find(name);
        return entry ? entry->last_attribute : nullptr;
    }
    const auto& children = detail::data(layer).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* found = detail::object_cast<WAttribute>(it->get());
        if (found && detail::data(found).object_name == name)
            return found;
    }
    return nullptr;
}

WLayer* WLayer::Impl::walk(const WLayer* layer, std::string_view path)
{
    PathPieces pieces(path);
    std::string_view piece;
    const WLayer* current = layer;
    bool any = false;
    while (pieces.next(piece)) {
        current = child_layer(current, piece);
        if (!current)
            return nullptr;
        any = true;
    }
    return any ? const_cast<WLayer*>(current) : nullptr;
}

namespace {

bool is_ancestor_or_self(const WObject* ancestor, const WObject* object)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

WLayer::WLayer()
{
    static_assert(sizeof(Impl) == decltype(d_)::size && alignof(Impl) <= 8);
    new (d_.room()) Impl;
    detail::data(this).kind = detail::ObjectKind::layer;
}

WLayer::WLayer(std::string name) : WLayer()
{
    set_object_name(std::move(name));
}

WLayer::~WLayer()
{
    Impl::set_base(this, nullptr);
    if (Impl::Extra* rare = Impl::extra(this)) {
        if (rare->derived) {
            for (WLayer* layer : rare->derived->list) {
                if (layer)
                    layer->d_->base = nullptr;
            }
        }
        // The object part keeps only its destroyed signal.
        rare->derived.reset();
        rare->names = ChildNames();
    }
    d_->~Impl();
    detail::data(this).kind = detail::ObjectKind::object;
}

namespace {

template <typename T>
std::vector<T*> children_of_kind(const WObject* object)
{
    std::vector<T*> out;
    for (const auto& child : detail::data(object).children) {
        if (T* typed = detail::object_cast<T>(child.get()))
            out.push_back(typed);
    }
    return out;
}

} // namespace

std::vector<WAttribute*> WLayer::attributes() const
{
    return children_of_kind<WAttribute>(this);
}

std::vector<WLayer*> WLayer::children() const
{
    return children_of_kind<WLayer>(this);
}

WAttribute* WLayer::find_attribute(std::string_view name) const
{
    return Impl::last_attribute(this, name);
}

WAttribute* WLayer::find_attribute(const std::string& name) const
{
    return find_attribute(std::string_view(name));
}

WAttribute* WLayer::find_attribute(const char* name) const
{
    return find_attribute(std::string_view(name ? name : ""));
}

WLayer* WLayer::find_layer(const std::deque<std::string>& segments) const
{
    const WLayer* current = this;
    for (const std::string& segment : segments) {
        current = Impl::child_layer(current, segment);
        if (!current)
            return nullptr;
    }
    return segments.empty() ? nullptr : const_cast<WLayer*>(current);
}

WLayer* WLayer::find_child_layer(std::string_view name) const
{
    return Impl::child_layer(this, name);
}

WLayer* WLayer::find_layer(const std::string& path) const
{
    return find_layer(std::string_view(path));
}

WLayer* WLayer::find_layer(std::string_view path) const
{
    return Impl::walk(this, path);
}

WLayer* WLayer::find_layer(const char* path) const
{
    return find_layer(std::string_view(path ? path : ""));
}

WLayer* WLayer::find_layer(std::initializer_list<std::string> segments) const
{
    return find_layer(std::deque<std::string>(segments));
}

WLayer* WLayer::base() const { return d_->base; }

std::string WLayer::base_path() const { return d_->base_path.str(); }

void WLayer::set_base_path(std::string path)
{
    detail::note_tree_edit();
    d_->base_path = detail::NameRef(path);
}

bool WLayer::has_unresolved_base() const { return !d_->base_path.empty() && !d_->base; }

WLayer* WLayer::parent() const { return detail::object_cast<WLayer>(detail::data(this).parent); }

WLayer* WLayer::root()
{
    WLayer* layer = this;
    while (WLayer* up = layer->parent())
        layer = up;
    return layer;
}

const WLayer* WLayer::root() const { return const_cast<WLayer*>(this)->root(); }

WLayer* WLayer::namespace_root()
{
    WLayer* layer = this;
    while (WLayer* up = layer->parent()) {
        if (!up->parent())
            break;
        layer = up;
    }
    return layer;
}

const WLayer* WLayer::namespace_root() const { return const_cast<WLayer*>(this)->namespace_root(); }

std::string WLayer::path() const
{
    std::vector<const WLayer*> chain;
    for (const WLayer* layer = this; layer; layer = layer->parent())
        chain.push_back(layer);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::string& name = (*it)->object_name();
        if (name.empty())
            continue;
        if (!out.empty())
            out += '/';
        out += name;
    }
    return out;
}

void WLayer::resolve_bases()
{
    // Depth first, each layer before its children, with an explicit stack:
    // trees grown by inheritance can be far deeper than any one file.
    std::vector<WLayer*> stack{this};
    while (!stack.empty()) {
        WLayer* layer = stack.back();
        stack.pop_back();
        Impl& d = *layer->d_;
        if (!d.base && !d.base_path.empty()) {
            WLayer* candidate = Impl::walk(layer->namespace_root(), d.base_path);
            if (!candidate || !Impl::acceptable(layer, candidate))
                candidate = Impl::walk(layer->root(), d.base_path);
            if (candidate && Impl::acceptable(layer, candidate))
                Impl::set_base(layer, candidate);
        }
        // Resolving a base leaves the children as they are, so they are read in place.
        const auto& children = detail::data(layer).children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (auto* child = detail::object_cast<WLayer>(it->get()))
                stack.push_back(child);
        }
    }
}

void WLayer::finalize()
{
    // The layers on the stack are the ones finalizing: the chain of calls a
    // recursive walk would make, bases first, then children in order.
    // Each frame's snapshot of its child layers is a range of one shared
    // list, [first, end), taken after its base is done: merges below may
    // change the lists of layers still on the stack.
    struct Frame {
        WLayer* layer;
        bool base_done = false;
        bool children_taken = false;
        std::size_t first = 0;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    std::vector<WLayer*> snapshots;
    const auto enter = [&frames](WLayer* layer) {
        if (layer->finalizing_ || layer->finalized_)
            return;
        layer->finalizing_ = true;
        frames.push_back({layer, false, false, 0, 0});
    };
    enter(this);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        WLayer* layer = frame.layer;
        if (!frame.base_done) {
            frame.base_done = true;
            WLayer* base = layer->d_->base;
            if (base && base->finalizing_)
                Impl::set_base(layer, nullptr);  // an inheritance cycle through the current chain
            else if (base)
                enter(base);
            continue;
        }
        if (!frame.children_taken) {
            frame.children_taken = true;
            frame.first = frame.next = snapshots.size();
            for (const auto& child : detail::data(layer).children) {
                if (auto* child_layer = detail::object_cast<WLayer>(child.get()))
                    snapshots.push_back(child_layer);
            }
        }
        if (frame.next < snapshots.size()) {
            enter(snapshots[frame.next++]);
            continue;
        }
        snapshots.resize(frame.first);
        if (WLayer* base = layer->d_->base) {
            if (Impl::chain_too_long(base))
                Impl::set_base(layer, nullptr);
            else
                Impl::merge_from(base, layer);
        }
        layer->finalizing_ = false;
        layer->finalized_ = true;
        frames.pop_back();
    }
}

namespace {

// One pair of merge_from in progress: the base's child layers, the target's
// matches for them and the reorder list built so far.
struct MergeFrame {
    WLayer* base;
    WLayer* target;
    detail::SmallList<WLayer> inherited;
    detail::SmallList<WLayer> own;
    std::vector<WObject*> order;
    std::size_t next = 0;
};

// The frames of merge_from, kept per thread with their lists' room, so a
// finalize over many layers does not allocate them once per layer. A merge
// started from inside another (through a listener) uses frames of its own.
struct MergeFrames {
    std::vector<MergeFrame> frames;
    bool busy = false;
};
thread_local MergeFrames merge_frames;

class MergeFramesLease {
public:
    MergeFramesLease() : frames_(merge_frames.busy ? own_ : merge_frames) { frames_.busy = true; }
    ~MergeFramesLease() { frames_.busy = false; }
    MergeFramesLease(const MergeFramesLease&) = delete;
    MergeFramesLease& operator=(const MergeFramesLease&) = delete;
    std::vector<MergeFrame>& operator*() { return frames_.frames; }

private:
    MergeFrames own_;
    MergeFrames& frames_;
};

} // namespace

void WLayer::Impl::merge_attributes(WLayer* base, WLayer* target, std::size_t missing_layers)
{
    // The target's matches are all looked up before anything is cloned into
    // it, so each one is the last of its name among the children it had.
    detail::SmallList<WAttribute> inherited_attributes;
    for (const auto& child : detail::data(base).children) {
        if (auto* attribute = detail::object_cast<WAttribute>(child.get()))
            inherited_attributes.push_back(attribute);
    }
    detail::SmallList<WAttribute> own_attributes;
    for (WAttribute* inherited : inherited_attributes)
        own_attributes.push_back(last_attribute(target, inherited->object_name()));
    // Room for the copies at once: the list takes exactly the children it will hold.
    const auto missing = std::count(own_attributes.begin(), own_attributes.end(), nullptr);
    auto& children = detail::data(target).children;
    children.reserve(children.size() + static_cast<std::size_t>(missing) + missing_layers);

    for (std::size_t i = 0; i < inherited_attributes.size(); ++i) {
        WAttribute* inherited = inherited_attributes.begin()[i];
        WAttribute* own = own_attributes.begin()[i];
        if (!own) {
            inherited->clone_to(target);
            continue;
        }
        if (!own->link() && own->value().index() == 0) {
            if (const WLink* link = inherited->link())
                own->create_link(link->path);
            else
                own->set_value(inherited->value());
        }
        const auto inherited_states = inherited->states(true);
        if (inherited_states.empty())
            continue;
        const auto own_states = own->states(true);
        for (const auto& [key, state] : inherited_states) {
            if (!own_states.count(key))
                state->clone_to(own);
        }
    }
}

void WLayer::Impl::merge_from(WLayer* base, WLayer* target)
{
    // A base above the target (reachable only through copied base pointers)
    // would pour the target's own subtree into itself. Below a base that is
    // not above its target, no child pair can be either.
    if (is_ancestor_or_self(base, target) || !detail::CopyAllowance::allows_copies())
        return;
    // Matched children are merged depth first with an explicit stack, in the
    // order a recursive merge would take.
    MergeFramesLease lease;
    std::vector<MergeFrame>& frames = *lease;
    std::size_t depth = 0;
    const auto enter = [&frames, &depth](WLayer* from, WLayer* into) {
        if (depth == frames.size())
            frames.emplace_back();
        MergeFrame& frame = frames[depth++];
        frame.base = from;
        frame.target = into;
        frame.inherited.resize_down(0);
        frame.own.resize_down(0);
        frame.order.clear();
        frame.next = 0;
        for (const auto& child : detail::data(from).children) {
            if (auto* layer = detail::object_cast<WLayer>(child.get()))
                frame.inherited.push_back(layer);
        }
        for (WLayer* inherited : frame.inherited)
            frame.own.push_back(last_child_layer(into, inherited->object_name()));
        merge_attributes(from, into, static_cast<std::size_t>(std::count(frame.own.begin(), frame.own.end(), nullptr)));
        frame.order.reserve(into->WObject::children().size());
    };
    enter(base, target);
    while (depth > 0) {
        MergeFrame& frame = frames[depth - 1];
        if (frame.next < frame.inherited.size()) {
            const std::size_t i = frame.next++;
            WLayer* inherited = frame.inherited.begin()[i];
            if (WLayer* own = frame.own.begin()[i]) {
                frame.order.push_back(own);
                if (detail::CopyAllowance::allows_copies())
                    enter(inherited, own);
            } else if (detail::CopyAllowance::allows_copies()) {
                frame.order.push_back(inherited->clone_to(frame.target));
            }
            continue;
        }
        finish_merge(frame.base, frame.target, frame.inherited, frame.order);
        --depth;
    }
}

void WLayer::Impl::finish_merge(WLayer* base, WLayer* target, detail::SmallList<WLayer>& inherited,
                                std::vector<WObject*>& order)
{
    // The base's layers sorted by name, to tell the target's own layers from them.
    const auto by_name = [](const WLayer* a, const WLayer* b) { return a->object_name() < b->object_name(); };
    std::sort(inherited.begin(), inherited.end(), by_name);
    const auto named = [&inherited](const std::string& name) {
        const auto it = std::lower_bound(inherited.begin(), inherited.end(), name,
                                         [](const WLayer* layer, const std::string& key) { return layer->object_name() < key; });
        return it != inherited.end() && (*it)->object_name() == name;
    };
    for (const auto& child : target->WObject::children()) {
        auto* layer = detail::object_cast<WLayer>(child.get());
        if (layer && !named(layer->object_name()))
            order.push_back(layer);
    }
    target->reorder_children(order);

    // Same test as base resolution: adopting a base that already (indirectly)
    // inherits from the target would make the base graph cyclic.
    if (!target->d_->base && acceptable(target, base))
        set_base(target, base);
}

void WLayer::resolve_links()
{
    // Depth first, each layer's attributes before its child layers, over
    // snapshots, as listeners of the change signals may change the tree.
    std::vector<WLayer*> stack{this};
    while (!stack.empty()) {
        WLayer* layer = stack.back();
        stack.pop_back();
        // One pass takes both lists; the child layers are taken again only
        // when resolving changed the children.
        const std::uint64_t version = layer->children_version();
        const std::size_t first = stack.size();
        detail::SmallList<WAttribute> attributes;
        for (const auto& child : detail::data(layer).children) {
            WObject* object = child.get();
            if (auto* attribute = detail::object_cast<WAttribute>(object))
                attributes.push_back(attribute);
            else if (auto* child_layer = detail::object_cast<WLayer>(object))
                stack.push_back(child_layer);
        }
        for (WAttribute* attribute : attributes)
            attribute->resolve_links();
        if (layer->children_version() != version) {
            stack.resize(first);
            for (const auto& child : detail::data(layer).children) {
                if (auto* child_layer = detail::object_cast<WLayer>(child.get()))
                    stack.push_back(child_layer);
            }
        }
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
}

std::unique_ptr<WLayer> WLayer::Impl::shallow_copy(const WLayer* source)
{
    auto copy = std::make_unique<WLayer>(source->object_name());
    set_base(copy.get(), source->d_->base);
    copy->d_->base_path = source->d_->base_path;
    copy->finalized_ = source->finalized_;
    for (WAttribute* attribute : source->attributes())
        attribute->clone_to(copy.get());
    return copy;
}

WLayer* WLayer::clone_to(WObject* parent) const
{
    // Built apart and attached last: a parent inside this subtree then gets a
    // copy of the subtree as it was, instead of copying its own copy forever.
    // Each copy lists its attributes, then its child layers.
    auto copy = Impl::shallow_copy(this);
    std::vector<std::pair<const WLayer*, WLayer*>> stack{{this, copy.get()}};
    while (!stack.empty()) {
        const auto [source, into] = stack.back();
        stack.pop_back();
        const std::size_t first = stack.size();
        for (const WLayer* child : source->children())
            stack.emplace_back(child, into->add_child(Impl::shallow_copy(child)));
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    return parent->add_child(std::move(copy));
}

std::set<WLayer*> WLayer::dependencies() const
{
    std::set<WLayer*> out;
    std::vector<const WLayer*> stack{this};
    while (!stack.empty()) {
        const WLayer* layer = stack.back();
        stack.pop_back();
        if (layer->d_->base)
            out.insert(layer->d_->base);
        for (WLayer* child : layer->children())
            stack.push_back(child);
    }
    return out;
}

} // namespace Wendra
