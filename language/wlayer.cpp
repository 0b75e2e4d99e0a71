#include "language/wlayer.h"

#include "language/wattribute.h"

#include <map>
#include <unordered_set>

namespace Wendra {

struct WLayer::Impl {
    WLayer* base = nullptr;
    std::string base_path;
    std::map<std::string, WAttribute*, std::less<>> attribute_cache;
    std::uint64_t cache_version = ~std::uint64_t{0};
    WConnectionID base_watch;  // our listener on the base's destroyed signal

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

WLayer::WLayer() : d_(std::make_unique<Impl>()) {}

WLayer::WLayer(std::string name) : WLayer()
{
    set_object_name(std::move(name));
}

WLayer::~WLayer()
{
    Impl::set_base(this, nullptr);
}

std::vector<WAttribute*> WLayer::attributes() const
{
    std::vector<WAttribute*> out;
    WObject::find_children_helper<WAttribute>(this, out, false);
    return out;
}

std::vector<WLayer*> WLayer::children() const
{
    std::vector<WLayer*> out;
    WObject::find_children_helper<WLayer>(this, out, false);
    return out;
}

WAttribute* WLayer::find_attribute(std::string_view name) const
{
    if (d_->cache_version != children_version()) {
        d_->attribute_cache.clear();
        for (WAttribute* attribute : attributes())
            d_->attribute_cache[attribute->object_name()] = attribute;
        d_->cache_version = children_version();
    }
    auto it = d_->attribute_cache.find(name);
    return it == d_->attribute_cache.end() ? nullptr : it->second;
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
        WLayer* found = nullptr;
        for (WLayer* child : current->children()) {
            if (child->object_name() == segment) {
                found = child;
                break;
            }
        }
        if (!found)
            return nullptr;
        current = found;
    }
    return segments.empty() ? nullptr : const_cast<WLayer*>(current);
}

WLayer* WLayer::find_layer(const std::string& path) const
{
    return find_layer(std::string_view(path));
}

WLayer* WLayer::find_layer(std::string_view path) const
{
    return find_layer(split<std::deque<std::string>>(path, '/'));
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

WLayer* WLayer::parent() const { return dynamic_cast<WLayer*>(WObject::parent()); }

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
        const auto segments = split<std::deque<std::string>>(d_->base_path, '/');
        WLayer* candidate = namespace_root()->find_layer(segments);
        if (!candidate || !Impl::acceptable(this, candidate))
            candidate = root()->find_layer(segments);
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
    std::map<std::string, WAttribute*> target_attributes;
    for (WAttribute* attribute : target->attributes())
        target_attributes[attribute->object_name()] = attribute;
    std::map<std::string, WLayer*> target_layers;
    for (WLayer* layer : target->children())
        target_layers[layer->object_name()] = layer;

    for (WAttribute* inherited : base->attributes()) {
        auto it = target_attributes.find(inherited->object_name());
        if (it == target_attributes.end()) {
            inherited->clone_to(target);
            continue;
        }
        WAttribute* own = it->second;
        if (!own->link() && own->value().index() == 0) {
            if (const WLink* link = inherited->link())
                own->create_link(link->path);
            else
                own->set_value(inherited->value());
        }
        const auto own_states = own->states(true);
        for (const auto& [key, state] : inherited->states(true)) {
            if (!own_states.count(key))
                state->clone_to(own);
        }
    }

    std::vector<WObject*> order;
    std::unordered_set<std::string> base_names;
    for (WLayer* inherited : base->children()) {
        base_names.insert(inherited->object_name());
        auto it = target_layers.find(inherited->object_name());
        if (it != target_layers.end()) {
            merge_from(inherited, it->second);
            order.push_back(it->second);
        } else {
            order.push_back(inherited->clone_to(target));
        }
    }
    for (WLayer* layer : target->children()) {
        if (!base_names.count(layer->object_name()))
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
    for (WAttribute* attribute : attributes())
        attribute->resolve_links();
    for (WLayer* child : children())
        child->resolve_links();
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
