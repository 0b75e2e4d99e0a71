#include "language/wattribute.h"

#include "language/wlayer.h"
#include "language/wlogger.h"

#include <algorithm>
#include <list>
#include <optional>

namespace Wendra {

struct WAttribute::Impl {
    struct StateEntry {
        WAttribute* attribute = nullptr;
        std::list<std::string> names;
    };
    struct Watched {
        WObject* object = nullptr;
        std::uint64_t version = 0;
        WConnectionID destroyed_id;  // unset for the owner itself
    };

    WAttribute* owner;
    std::vector<WAttribute*> dependents;
    std::uint64_t dependents_version = 0;
    std::optional<WLink> link;
    WValue value;
    WConnector<> change;
    WConnector<> link_change;
    std::vector<StateEntry> state_cache;
    std::vector<Watched> watched;

    explicit Impl(WAttribute* self) : owner(self) {}

    static Impl& of(const WAttribute* attribute) { return *attribute->d_; }

    WAttribute* resolved_target() const { return link ? link->target : nullptr; }

    void add_dependent(WAttribute* dependent)
    {
        dependents.push_back(dependent);
        ++dependents_version;
    }
    void remove_dependent(WAttribute* dependent)
    {
        dependents.erase(std::remove(dependents.begin(), dependents.end(), dependent), dependents.end());
        ++dependents_version;
    }
    bool has_dependent(WAttribute* dependent) const
    {
        return std::find(dependents.begin(), dependents.end(), dependent) != dependents.end();
    }

    void retarget(WAttribute* target);
    void drop_target();

    // Fires the given signal of every dependent, depth first, over snapshots.
    void notify_all(WConnector<> Impl::*signal);
    void notify_all() { notify_all(&Impl::change); }

    void rebuild_state_cache();
    bool state_cache_stale() const;
    void watch(WObject* object);
    void unwatch_all();
};

void WAttribute::Impl::retarget(WAttribute* target)
{
    if (link->target == target)
        return;
    if (link->target)
        of(link->target).remove_dependent(owner);
    link->target = target;
    if (target)
        of(target).add_dependent(owner);
}

void WAttribute::Impl::drop_target()
{
    if (!link->target)
        return;
    of(link->target).remove_dependent(owner);
    link->target = nullptr;
}

void WAttribute::Impl::notify_all(WConnector<> Impl::*signal)
{
    const std::vector<WAttribute*> snapshot = dependents;
    const std::uint64_t version = dependents_version;
    for (WAttribute* dependent : snapshot) {
        if (dependents_version != version && !has_dependent(dependent))
            continue;
        Impl& other = of(dependent);
        (other.*signal).execute();
        other.notify_all(signal);
    }
}

void WAttribute::Impl::watch(WObject* object)
{
    Watched entry{object, object->children_version(), {}};
    if (object != owner) {
        // A watched object that dies empties the cache rather than dangle in it.
        entry.destroyed_id = object->on_destroyed([this] { unwatch_all(); });
    }
    watched.push_back(entry);
}

void WAttribute::Impl::unwatch_all()
{
    for (const Watched& entry : watched) {
        if (entry.object != owner)
            entry.object->disconnect_destroyed(entry.destroyed_id);
    }
    watched.clear();
    state_cache.clear();
}

bool WAttribute::Impl::state_cache_stale() const
{
    if (watched.empty())
        return true;
    for (const Watched& entry : watched) {
        if (entry.object->children_version() != entry.version)
            return true;
    }
    return false;
}

void WAttribute::Impl::rebuild_state_cache()
{
    unwatch_all();
    watch(owner);
    if (auto* layer = dynamic_cast<WLayer*>(owner->WObject::parent())) {
        for (WLayer* base = layer->base(); base; base = base->base()) {
            watch(base);
            WAttribute* inherited = base->find_attribute(owner->object_name());
            if (!inherited)
                break;
            watch(inherited);
        }
    }
    for (const auto& [key, attribute] : owner->states(true))
        state_cache.push_back({attribute, split<std::list<std::string>>(key, ':')});
}

WAttribute::WAttribute(std::string name) : d_(std::make_unique<Impl>(this))
{
    set_object_name(std::move(name));
}

WAttribute::~WAttribute()
{
    const std::vector<WAttribute*> snapshot = d_->dependents;
    for (WAttribute* dependent : snapshot) {
        if (d_->has_dependent(dependent))
            dependent->break_link(false);
    }
    break_link(false);
    d_->unwatch_all();
}

const WValue& WAttribute::value() const
{
    const WAttribute* current = this;
    while (WAttribute* next = Impl::of(current).resolved_target())
        current = next;
    return Impl::of(current).value;
}

const WValue& WAttribute::value(const WStateNames& active) const
{
    const WAttribute* current = this;
    for (;;) {
        if (!active.empty()) {
            if (WAttribute* per_state = current->state(active))
                return per_state->value();
        }
        WAttribute* next = Impl::of(current).resolved_target();
        if (!next)
            return Impl::of(current).value;
        current = next;
    }
}

void WAttribute::set_value(WValue value)
{
    if (d_->link) {
        break_link(false);
    } else if (value == d_->value) {
        return;
    }
    d_->value = std::move(value);
    d_->change.execute();
    d_->notify_all();
}

void WAttribute::set_value(const char* text)
{
    set_value(WValue(std::string(text)));
}

const WLink* WAttribute::link() const
{
    return d_->link ? &*d_->link : nullptr;
}

bool WAttribute::create_link(WAttribute* target)
{
    if (!target || target->in_link_chain(this))
        return false;
    d_->value = WValue();
    break_link(false);
    d_->link = WLink{target->path(), nullptr, false};
    d_->retarget(target);
    target->update_link_dependencies();
    d_->change.execute();
    d_->notify_all();
    return true;
}

bool WAttribute::create_link(const std::string& path)
{
    if (path.empty())
        return false;
    d_->value = WValue();
    break_link(false);
    d_->link = WLink{path, nullptr, false};
    update_link_dependencies();
    d_->change.execute();
    d_->notify_all();
    return true;
}

void WAttribute::break_link(bool notify)
{
    if (!d_->link)
        return;
    if (WAttribute* target = d_->link->target) {
        d_->value = target->value();
        d_->drop_target();
    }
    d_->link.reset();
    d_->link_change.execute();
    if (notify) {
        d_->change.execute();
        d_->notify_all();
    }
}

namespace {

void report_link(const char* kind, const std::string& link_path, const std::string& attribute_path)
{
    if (link_path.empty())
        return;
    log("engine: " + std::string(kind) + " link `" + link_path + "` on attribute `" + attribute_path + "`.");
}

} // namespace

void WAttribute::resolve_links()
{
    if (d_->link) {
        WAttribute* target = find_link_target(this, d_->link->path);
        if (!target) {
            d_->link->cyclic = false;
            report_link("unresolved", d_->link->path, path());
        } else if (target->in_link_chain(this)) {
            d_->link->cyclic = true;
            d_->drop_target();
            report_link("cyclic", d_->link->path, path());
        } else {
            d_->link->cyclic = false;
            d_->retarget(target);
        }
    }
    for (const auto& [key, state] : states(false))
        state->resolve_links();
    d_->change.execute();
}

std::map<std::string, WAttribute*> WAttribute::states(bool include_inherited) const
{
    std::map<std::string, WAttribute*> out;
    for (const auto& child : WObject::children()) {
        if (auto* attribute = dynamic_cast<WAttribute*>(child.get()))
            out[attribute->object_name()] = attribute;
    }
    if (!include_inherited)
        return out;
    auto* layer = dynamic_cast<WLayer*>(WObject::parent());
    WLayer* base = layer ? layer->base() : nullptr;
    WAttribute* inherited = base ? base->find_attribute(object_name()) : nullptr;
    if (inherited) {
        for (const auto& entry : inherited->states(true))
            out.insert(entry);
    }
    return out;
}

bool WAttribute::has_states() const { return !states(true).empty(); }

WAttribute* WAttribute::state(const WStateNames& active) const
{
    if (d_->state_cache_stale())
        d_->rebuild_state_cache();
    if (d_->state_cache.empty() || active.empty())
        return nullptr;
    const Impl::StateEntry* best = nullptr;
    for (const Impl::StateEntry& entry : d_->state_cache) {
        if (entry.names.empty())
            continue;
        const bool applies = std::all_of(entry.names.begin(), entry.names.end(), [&](const std::string& name) {
            return std::find(active.begin(), active.end(), name) != active.end();
        });
        if (applies && (!best || entry.names.size() > best->names.size()))
            best = &entry;
    }
    return best ? best->attribute : nullptr;
}

std::string WAttribute::path() const
{
    WObject* up = WObject::parent();
    if (auto* owner = dynamic_cast<WAttribute*>(up))
        return owner->path() + "." + object_name();
    if (auto* layer = dynamic_cast<WLayer*>(up)) {
        std::string layer_path = layer->path();
        return layer_path.empty() ? object_name() : layer_path + "/" + object_name();
    }
    return object_name();
}

WAttribute* WAttribute::clone_to(WObject* parent) const
{
    // Attached last, like layer copies, so a parent below this attribute is safe.
    auto copy = std::make_unique<WAttribute>(object_name());
    copy->d_->value = d_->value;
    if (d_->link)
        copy->create_link(d_->link->path);
    for (const auto& [key, state] : states(false))
        state->clone_to(copy.get());
    return parent->add_child(std::move(copy));
}

std::vector<WAttribute*> WAttribute::dependents(bool recursive) const
{
    std::vector<WAttribute*> out = d_->dependents;
    if (recursive) {
        for (WAttribute* dependent : d_->dependents) {
            auto below = dependent->dependents(true);
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

bool WAttribute::in_link_chain(const WAttribute* other) const
{
    for (const WAttribute* current = this; current; current = Impl::of(current).resolved_target()) {
        if (current == other)
            return true;
    }
    return false;
}

WConnectionID WAttribute::on_change(std::function<void()> listener) { return d_->change.connect(std::move(listener)); }

WConnectionID WAttribute::on_link_change(std::function<void()> listener)
{
    return d_->link_change.connect(std::move(listener));
}

void WAttribute::disconnect_change(WConnectionID id) { d_->change.disconnect(id); }

void WAttribute::disconnect_link_change(WConnectionID id) { d_->link_change.disconnect(id); }

void WAttribute::update_link_dependencies()
{
    d_->link_change.execute();
    d_->notify_all(&Impl::link_change);
}

WAttribute* find_link_target(const WAttribute* attribute, const std::string& path)
{
    if (path.empty())
        return nullptr;
    auto pieces = split<std::deque<std::string>>(path, '/');
    if (pieces.empty())
        return nullptr;
    const std::string name = pieces.back();
    pieces.pop_back();

    WLayer* start = nullptr;
    for (WObject* up = attribute->WObject::parent(); up && !start; up = up->parent())
        start = dynamic_cast<WLayer*>(up);
    if (!start)
        return nullptr;

    if (pieces.empty()) {
        for (WLayer* layer = start; layer; layer = layer->parent()) {
            if (WAttribute* found = layer->find_attribute(name))
                return found;
        }
        return nullptr;
    }
    WLayer* layer = start->namespace_root()->find_layer(pieces);
    if (!layer)
        layer = start->root()->find_layer(pieces);
    return layer ? layer->find_attribute(name) : nullptr;
}

} // namespace Wendra
