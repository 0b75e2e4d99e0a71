#include "language/wlayer.h"

#include "language/wattribute.h"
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
    static std::size_t hash_of(std::string_view name) { return std::hash<std::string_view>()(name); }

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

struct WLayer::Impl : detail::PoolAllocated<WLayer::Impl> {
    WLayer* base = nullptr;
    std::string base_path;
    // The attribute cache and the child-layer index of wide layers in one
    // table, valid for one children version and rename count; appended
    // children are entered without a rebuild.
    ChildNames names;
    std::uint64_t names_version = ~std::uint64_t{0};
    std::size_t names_count = 0;
    std::uint64_t names_renames = 0;
    WConnectionID base_watch;  // our listener on the base's destroyed signal

    // The table, brought up to date with the children; null for short lists.
    static const ChildNames* names_of(const WLayer* layer);
    static WLayer* child_layer(const WLayer* layer, std::string_view name);
    static WLayer* last_child_layer(const WLayer* layer, std::string_view name);
    static WAttribute* last_attribute(const WLayer* layer, std::string_view name);
    static WLayer* walk(const WLayer* layer, std::string_view path);

    // Every change of the base goes through here, so a destroyed base never dangles.
    static void set_base(WLayer* layer, WLayer* base);
    static bool acceptable(const WLayer* layer, const WLayer* candidate);
    static void merge_from(WLayer* base, WLayer* target);
};

void WLayer::Impl::set_base(WLayer* layer, WLayer* base)
{
    Impl& d = *layer->d_;
    if (d.base == base)
        return;
    if (d.base)
        d.base->disconnect_destroyed(d.base_watch);
    d.base = base;
    if (base)
        d.base_watch = base->on_destroyed([&d] { d.base = nullptr; });
}

// A candidate is refused when its base chain holds the layer or one of its ancestors,
// which keeps the base graph acyclic.
bool WLayer::Impl::acceptable(const WLayer* layer, const WLayer* candidate)
{
    for (const WLayer* link = candidate; link; link = link->base()) {
        for (const WLayer* self = layer; self; self = self->parent()) {
            if (link == self)
                return false;
        }
    }
    return true;
}

const ChildNames* WLayer::Impl::names_of(const WLayer* layer)
{
    const auto& children = layer->WObject::children();
    if (children.size() <= scan_limit)
        return nullptr;
    Impl& d = *layer->d_;
    const std::uint64_t version = layer->children_version();
    const std::uint64_t renames = detail::child_renames();
    if (d.names_version == version && d.names_renames == renames)
        return &d.names;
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
    for (const auto& child : detail::data(layer).children) {
        if (detail::data(child.get()).object_name != name)
            continue;
        if (auto* found = detail::object_cast<WLayer>(child.get()))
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
        if (detail::data(it->get()).object_name != name)
            continue;
        if (auto* found = detail::object_cast<WLayer>(it->get()))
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
        if (detail::data(it->get()).object_name != name)
            continue;
        if (auto* found = detail::object_cast<WAttribute>(it->get()))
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

WLayer::WLayer() : d_(std::make_unique<Impl>())
{
    detail::data(this).kind = detail::ObjectKind::layer;
}

WLayer::WLayer(std::string name) : WLayer()
{
    set_object_name(std::move(name));
}

WLayer::~WLayer()
{
    Impl::set_base(this, nullptr);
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

std::string WLayer::base_path() const { return d_->base_path; }

void WLayer::set_base_path(std::string path) { d_->base_path = std::move(path); }

bool WLayer::has_unresolved_base() const { return !d_->base_path.empty() && !d_->base; }

WLayer* WLayer::parent() const { return detail::object_cast<WLayer>(WObject::parent()); }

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
    if (!d_->base && !d_->base_path.empty()) {
        WLayer* candidate = Impl::walk(namespace_root(), d_->base_path);
        if (!candidate || !Impl::acceptable(this, candidate))
            candidate = Impl::walk(root(), d_->base_path);
        if (candidate && Impl::acceptable(this, candidate))
            Impl::set_base(this, candidate);
    }
    for (WLayer* child : children())
        child->resolve_bases();
}

void WLayer::finalize()
{
    if (finalizing_ || finalized_)
        return;
    finalizing_ = true;
    if (WLayer* base = d_->base) {
        if (base->finalizing_)
            Impl::set_base(this, nullptr);  // an inheritance cycle through the current calls
        else if (!base->finalized_)
            base->finalize();
    }
    for (WLayer* child : children())
        child->finalize();
    if (d_->base)
        Impl::merge_from(d_->base, this);
    finalizing_ = false;
    finalized_ = true;
}

void WLayer::Impl::merge_from(WLayer* base, WLayer* target)
{
    // A base above the target (reachable only through copied base pointers)
    // would pour the target's own subtree into itself.
    if (is_ancestor_or_self(base, target))
        return;
    // The target's matches are all looked up before anything is cloned into
    // it, so each one is the last of its name among the children it had.
    const std::vector<WAttribute*> inherited_attributes = base->attributes();
    std::vector<WAttribute*> own_attributes;
    own_attributes.reserve(inherited_attributes.size());
    for (WAttribute* inherited : inherited_attributes)
        own_attributes.push_back(last_attribute(target, inherited->object_name()));
    const std::vector<WLayer*> inherited_layers = base->children();
    std::vector<WLayer*> own_layers;
    own_layers.reserve(inherited_layers.size());
    for (WLayer* inherited : inherited_layers)
        own_layers.push_back(last_child_layer(target, inherited->object_name()));
    // Room for the copies at once: the list takes exactly the children it will hold.
    const auto missing = std::count(own_attributes.begin(), own_attributes.end(), nullptr) +
                         std::count(own_layers.begin(), own_layers.end(), nullptr);
    auto& children = detail::data(target).children;
    children.reserve(children.size() + static_cast<std::size_t>(missing));

    for (std::size_t i = 0; i < inherited_attributes.size(); ++i) {
        WAttribute* inherited = inherited_attributes[i];
        WAttribute* own = own_attributes[i];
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

    std::vector<WObject*> order;
    order.reserve(target->WObject::children().size());
    std::vector<std::string_view> base_names;
    base_names.reserve(inherited_layers.size());
    for (std::size_t i = 0; i < inherited_layers.size(); ++i) {
        WLayer* inherited = inherited_layers[i];
        base_names.push_back(inherited->object_name());
        if (WLayer* own = own_layers[i]) {
            merge_from(inherited, own);
            order.push_back(own);
        } else {
            order.push_back(inherited->clone_to(target));
        }
    }
    std::sort(base_names.begin(), base_names.end());
    for (const auto& child : target->WObject::children()) {
        auto* layer = detail::object_cast<WLayer>(child.get());
        if (layer && !std::binary_search(base_names.begin(), base_names.end(), layer->object_name()))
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
    // Snapshots, as listeners of the change signals may change the tree.
    detail::SmallList<WAttribute> attributes;
    for (const auto& child : detail::data(this).children) {
        if (auto* attribute = detail::object_cast<WAttribute>(child.get()))
            attributes.push_back(attribute);
    }
    for (WAttribute* attribute : attributes)
        attribute->resolve_links();
    detail::SmallList<WLayer> layers;
    for (const auto& child : detail::data(this).children) {
        if (auto* layer = detail::object_cast<WLayer>(child.get()))
            layers.push_back(layer);
    }
    for (WLayer* layer : layers)
        layer->resolve_links();
}

WLayer* WLayer::clone_to(WObject* parent) const
{
    // Built apart and attached last: a parent inside this subtree then gets a
    // copy of the subtree as it was, instead of copying its own copy forever.
    auto copy = std::make_unique<WLayer>(object_name());
    Impl::set_base(copy.get(), d_->base);
    copy->d_->base_path = d_->base_path;
    copy->finalized_ = finalized_;
    for (WAttribute* attribute : attributes())
        attribute->clone_to(copy.get());
    for (WLayer* child : children())
        child->clone_to(copy.get());
    return parent->add_child(std::move(copy));
}

std::set<WLayer*> WLayer::dependencies() const
{
    std::set<WLayer*> out;
    if (d_->base)
        out.insert(d_->base);
    for (WLayer* child : children()) {
        auto below = child->dependencies();
        out.insert(below.begin(), below.end());
    }
    return out;
}

} // namespace Wendra
