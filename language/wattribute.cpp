#include "language/wattribute.h"

#include "language/wattribute_p.h"
#include "language/wlayer.h"
#include "language/wlogger.h"
#include "language/wobject_p.h"
#include "language/wpool_p.h"
#include "language/wsmalllist_p.h"

#include <algorithm>
#include <list>
#include <optional>
#include <string_view>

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
    // Built by the first state() call: most attributes are never read under states.
    struct StateCache {
        std::vector<StateEntry> entries;
        std::vector<Watched> watched;
        // The base chain walked, ending in null when it ran out: a base changed
        // since then, or any rename, makes the entries stale.
        std::vector<const WLayer*> bases;
        std::uint64_t renames = 0;
    };
    // Made by the first link to this attribute: most attributes are no target.
    // Removal leaves a hole (null) so that it costs O(1); holes are squeezed
    // out once they are the majority. Iterations skip them.
    struct Dependents {
        std::vector<WAttribute*> list;
        std::size_t holes = 0;
        std::uint64_t version = 0;
    };

    // The link and the two signals live apart, made when first needed: most
    // attributes of a tree hold a plain value and have no listener.
    struct Link : WLink, detail::PoolAllocated<Link> {
        explicit Link(WLink link) : WLink(std::move(link)) {}
        // Our place among our target's dependents; in the link's own padding.
        std::uint32_t dependent_slot = 0;
    };
    struct Signals : detail::PoolAllocated<Signals> {
        WConnector<> change;
        WConnector<> link_change;
        detail::ListenerCount counted;
    };
    using Signal = WConnector<> Signals::*;
    // Child attributes by name, last one of each name, for attributes with
    // many per-state values; valid for one children version and rename count,
    // and appended children are entered without a rebuild.
    struct ChildIndex {
        // Open addressing, at most half full, a power of two; the hashes are
        // kept so that probing reads no names but the one that matches.
        struct Slot {
            std::size_t hash = 0;
            WAttribute* attribute = nullptr;
        };
        std::vector<Slot> slots;
        std::size_t used = 0;
        std::uint64_t version = 0;
        std::uint64_t renames = 0;
        std::size_t count = 0;

        static std::size_t hash_of(std::string_view name) { return std::hash<std::string_view>()(name); }

        Slot& slot_of(std::string_view name, std::size_t hash)
        {
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot& slot = slots[i];
                if (!slot.attribute || (slot.hash == hash && slot.attribute->object_name() == name))
                    return slot;
            }
        }
        void clear()
        {
            std::fill(slots.begin(), slots.end(), Slot{});
            used = 0;
            count = 0;
        }
        void grow()
        {
            std::vector<Slot> old = std::move(slots);
            slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
            const std::size_t mask = slots.size() - 1;
            for (const Slot& slot : old) {
                if (!slot.attribute)
                    continue;
                std::size_t i = slot.hash & mask;
                while (slots[i].attribute)
                    i = (i + 1) & mask;
                slots[i] = slot;
            }
        }
        // A later child of a name replaces an earlier one.
        void add(WAttribute* attribute)
        {
            if ((used + 1) * 2 > slots.size())
                grow();
            const std::string_view name = attribute->object_name();
            const std::size_t hash = hash_of(name);
            Slot& slot = slot_of(name, hash);
            if (!slot.attribute)
                ++used;
            slot = {hash, attribute};
        }
        WAttribute* find(std::string_view name)
        {
            if (slots.empty())
                return nullptr;
            return slot_of(name, hash_of(name)).attribute;
        }
    };
    // The parts few attributes need, in the object's extra.
    struct Extra : detail::ObjectExtra {
        std::unique_ptr<Dependents> dependents;
        std::unique_ptr<ChildIndex> child_index;
        std::unique_ptr<Signals> signals;
        std::unique_ptr<StateCache> state_cache;
    };

    std::unique_ptr<Link> link;
    WValue value;

    static Impl& of(const WAttribute* attribute) { return *attribute->d_; }
    static Extra* extra(const WAttribute* attribute) { return static_cast<Extra*>(detail::extra_of(attribute)); }
    static Extra& made_extra(const WAttribute* attribute)
    {
        return static_cast<Extra&>(detail::made_extra(attribute));
    }
    static Dependents* dependents_of(const WAttribute* attribute)
    {
        Extra* rare = extra(attribute);
        return rare ? rare->dependents.get() : nullptr;
    }
    static Signals* signals_of(const WAttribute* attribute)
    {
        Extra* rare = extra(attribute);
        return rare ? rare->signals.get() : nullptr;
    }

    void set_link(WLink made) { link = std::make_unique<Link>(std::move(made)); }

    static void fire(const WAttribute* attribute, Signal signal)
    {
        if (Signals* signals = signals_of(attribute))
            (signals->*signal).execute();
    }
    static WConnector<>& signal(const WAttribute* attribute, Signal which)
    {
        auto& signals = made_extra(attribute).signals;
        if (!signals)
            signals = std::make_unique<Signals>();
        return signals.get()->*which;
    }
    static bool listens_to_link_changes(const WAttribute* attribute)
    {
        const Signals* signals = signals_of(attribute);
        return signals && !signals->link_change.empty();
    }

    WAttribute* resolved_target() const { return link ? link->target : nullptr; }

    static std::vector<WAttribute*> dependents_snapshot(const WAttribute* attribute)
    {
        const Dependents* dependents = dependents_of(attribute);
        return dependents ? dependents->list : std::vector<WAttribute*>();
    }

    // An attribute depends on at most one target, its link target, and sits
    // in that target's list at most once.
    static void add_dependent(const WAttribute* target, WAttribute* dependent)
    {
        auto& dependents = made_extra(target).dependents;
        if (!dependents)
            dependents = std::make_unique<Dependents>();
        of(dependent).link->dependent_slot = static_cast<std::uint32_t>(dependents->list.size());
        dependents->list.push_back(dependent);
        ++dependents->version;
    }
    static void remove_dependent(const WAttribute* target, WAttribute* dependent)
    {
        Dependents* dependents = dependents_of(target);
        if (!dependents)
            return;
        if (has_dependent(target, dependent)) {
            dependents->list[of(dependent).link->dependent_slot] = nullptr;
            if (++dependents->holes * 2 > dependents->list.size() && !detail::quiet_teardown())
                squeeze_dependents(*dependents);
        }
        ++dependents->version;
    }
    static bool has_dependent(const WAttribute* target, const WAttribute* dependent)
    {
        const Dependents* dependents = dependents_of(target);
        const Link* link = of(dependent).link.get();
        return dependents && link && link->dependent_slot < dependents->list.size() &&
               dependents->list[link->dependent_slot] == dependent;
    }
    static void squeeze_dependents(Dependents& dependents)
    {
        auto& list = dependents.list;
        std::erase(list, nullptr);
        for (std::size_t i = 0; i < list.size(); ++i)
            of(list[i]).link->dependent_slot = static_cast<std::uint32_t>(i);
        dependents.holes = 0;
    }

    // What the destructor does for the dependents when no listener exists.
    static void release_dependents_quietly(const WAttribute* target);
    static void retarget(WAttribute* self, WAttribute* target);
    static void append_direct_dependents(const WAttribute* attribute, std::vector<WAttribute*>& out);
    // Whether a link from source to target would close a cycle.
    static bool closes_cycle(const WAttribute* source, const WAttribute* target);
    static void drop_target(WAttribute* self);

    // Fires the given signal of every dependent, depth first, over snapshots.
    static void notify_all(const WAttribute* attribute, Signal signal);
    static void notify_all(const WAttribute* attribute) { notify_all(attribute, &Signals::change); }

    static void rebuild_state_cache(const WAttribute* owner);
    static bool state_cache_stale(const WAttribute* owner);
    static void watch(const WAttribute* owner, WObject* object);
    static void unwatch_all(const WAttribute* owner);
};

// The dependents' slots sit in the link's padding; the lists stay far below 2^32.
static_assert(sizeof(WAttribute::Impl::Link) == sizeof(WLink));

std::unique_ptr<detail::ObjectExtra> detail::make_attribute_extra()
{
    return std::make_unique<WAttribute::Impl::Extra>();
}

void WAttribute::Impl::retarget(WAttribute* self, WAttribute* target)
{
    Link& link = *of(self).link;
    if (link.target == target)
        return;
    if (link.target)
        remove_dependent(link.target, self);
    link.target = target;
    if (target)
        add_dependent(target, self);
}

void WAttribute::Impl::release_dependents_quietly(const WAttribute* target)
{
    // No listener can run, so the list stays as it is while it is walked,
    // and the value kept is the same for every dependent. Each dependent is
    // fetched ahead of its turn: they lie all over the tree.
    Dependents* dependents = dependents_of(target);
    if (!dependents)
        return;
    auto& list = dependents->list;
    const WValue* kept = nullptr;
    constexpr std::size_t ahead = 8;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i + ahead < list.size() && list[i + ahead])
            __builtin_prefetch(list[i + ahead], 1);
        if (i + ahead / 2 < list.size() && list[i + ahead / 2])
            __builtin_prefetch(of(list[i + ahead / 2]).link.get(), 1);
        WAttribute* dependent = list[i];
        if (!dependent)
            continue;
        if (!kept)
            kept = &target->value();
        Impl& other = of(dependent);
        other.value = *kept;
        other.link.reset();
    }
    list.clear();
    dependents->holes = 0;
    ++dependents->version;
}

void WAttribute::Impl::drop_target(WAttribute* self)
{
    Link& link = *of(self).link;
    if (!link.target)
        return;
    remove_dependent(link.target, self);
    link.target = nullptr;
}

void WAttribute::Impl::notify_all(const WAttribute* attribute, Signal signal)
{
    Dependents* first = dependents_of(attribute);
    if (!first || first->list.empty())
        return;
    // Depth first with an explicit stack: link chains can be long. Each frame
    // walks one snapshot; an entry is skipped once the list it came from has
    // changed and no longer holds it.
    struct Frame {
        const WAttribute* owner;
        std::vector<WAttribute*> snapshot;
        std::uint64_t version;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    frames.push_back({attribute, first->list, first->version, 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.snapshot.size()) {
            frames.pop_back();
            continue;
        }
        WAttribute* dependent = frame.snapshot[frame.next++];
        const WAttribute* owner = frame.owner;
        if (!dependent ||
            (dependents_of(owner)->version != frame.version && !has_dependent(owner, dependent)))
            continue;
        fire(dependent, signal);
        if (const Dependents* further = dependents_of(dependent); further && !further->list.empty())
            frames.push_back({dependent, further->list, further->version, 0});
    }
}

void WAttribute::Impl::watch(const WAttribute* owner, WObject* object)
{
    Watched entry{object, object->children_version(), {}};
    if (object != owner) {
        // A watched object that dies empties the cache rather than dangle in it.
        entry.destroyed_id = object->on_destroyed([owner] { unwatch_all(owner); });
    }
    extra(owner)->state_cache->watched.push_back(entry);
}

void WAttribute::Impl::unwatch_all(const WAttribute* owner)
{
    Extra* rare = extra(owner);
    if (!rare || !rare->state_cache)
        return;
    StateCache& cache = *rare->state_cache;
    for (const Watched& entry : cache.watched) {
        if (entry.object != owner)
            entry.object->disconnect_destroyed(entry.destroyed_id);
    }
    cache.watched.clear();
    cache.entries.clear();
    cache.bases.clear();
}

bool WAttribute::Impl::state_cache_stale(const WAttribute* owner)
{
    const Extra* rare = extra(owner);
    const StateCache* cache = rare ? rare->state_cache.get() : nullptr;
    if (!cache || cache->watched.empty())
        return true;
    if (cache->renames != detail::child_renames())
        return true;
    for (const Watched& entry : cache->watched) {
        if (entry.object->children_version() != entry.version)
            return true;
    }
    const WLayer* layer = detail::object_cast<WLayer>(owner->WObject::parent());
    if (!layer)
        return !cache->bases.empty();
    for (const WLayer* base : cache->bases) {
        if (layer->base() != base)
            return true;
        if (!base)
            break;
        layer = base;
    }
    return false;
}

void WAttribute::Impl::rebuild_state_cache(const WAttribute* owner)
{
    unwatch_all(owner);
    auto& made = made_extra(owner).state_cache;
    if (!made)
        made = std::make_unique<StateCache>();
    StateCache& cache = *made;
    cache.renames = detail::child_renames();
    watch(owner, const_cast<WAttribute*>(owner));
    if (auto* layer = detail::object_cast<WLayer>(owner->WObject::parent())) {
        WLayer* base = layer->base();
        for (; base; base = base->base()) {
            cache.bases.push_back(base);
            watch(owner, base);
            WAttribute* inherited = base->find_attribute(owner->object_name());
            if (!inherited)
                break;
            watch(owner, inherited);
        }
        if (!base)
            cache.bases.push_back(nullptr);
    }
    for (const auto& [key, attribute] : owner->states(true))
        cache.entries.push_back({attribute, split<std::list<std::string>>(key, ':')});
}

namespace {

// Children lists up to this long are scanned; longer ones get an index.
constexpr std::size_t scan_limit = 16;

} // namespace

WAttribute* detail::last_child_attribute(const WAttribute* attribute, std::string_view name)
{
    const auto& children = detail::data(attribute).children;
    if (children.size() <= scan_limit) {
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (detail::data(it->get()).object_name == name)
                return detail::object_cast<WAttribute>(it->get());
        }
        return nullptr;
    }
    auto& index = WAttribute::Impl::made_extra(attribute).child_index;
    const std::uint64_t version = attribute->children_version();
    const std::uint64_t renames = detail::child_renames();
    // Only appends grow the list by one per version step.
    const bool appended = index && index->renames == renames && children.size() > index->count &&
                          version - index->version == children.size() - index->count;
    if (!index || index->version != version || index->renames != renames) {
        if (!appended) {
            if (!index)
                index = std::make_unique<WAttribute::Impl::ChildIndex>();
            index->clear();
        }
        for (std::size_t i = index->count; i < children.size(); ++i) {
            if (auto* child = detail::object_cast<WAttribute>(children[i].get()))
                index->add(child);
        }
        index->version = version;
        index->renames = renames;
        index->count = children.size();
    }
    return index->find(name);
}

WAttribute::WAttribute(std::string name)
{
    static_assert(sizeof(Impl) == decltype(d_)::size && alignof(Impl) <= 8);
    new (d_.room()) Impl;
    detail::data(this).kind = detail::ObjectKind::attribute;
    set_object_name(std::move(name));
}

WAttribute::~WAttribute()
{
    // Each dependent breaks its link, keeping the value at the end of this
    // attribute's chain. That value is looked up once, and again only after a
    // listener ran that might have changed it: many dependents of a long
    // chain would otherwise make the teardown quadratic.
    if (detail::ListenerCount::none())
        Impl::release_dependents_quietly(this);
    const std::vector<WAttribute*> snapshot = Impl::dependents_snapshot(this);
    std::optional<WValue> kept;
    for (WAttribute* dependent : snapshot) {
        if (!dependent || !Impl::has_dependent(this, dependent))
            continue;
        Impl& other = Impl::of(dependent);
        if (!kept)
            kept = value();
        other.value = *kept;
        Impl::drop_target(dependent);
        other.link.reset();
        if (Impl::listens_to_link_changes(dependent)) {
            Impl::signals_of(dependent)->link_change.execute();
            kept.reset();
        }
    }
    // Without link-change listeners nobody sees the value kept from the link,
    // and following the chain for it would make tearing down long chains
    // quadratic.
    if (d_->link && !Impl::listens_to_link_changes(this)) {
        Impl::drop_target(this);
        d_->link.reset();
    } else {
        break_link(false);
    }
    Impl::unwatch_all(this);
    // The signals and caches go now, without firing; the object part keeps
    // only its destroyed signal.
    if (Impl::Extra* rare = Impl::extra(this)) {
        rare->state_cache.reset();
        rare->signals.reset();
        rare->dependents.reset();
        rare->child_index.reset();
    }
    d_->~Impl();
    detail::data(this).kind = detail::ObjectKind::object;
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
    detail::note_value_edit();  // a link it had was broken above, which counts as a shape edit
    Impl::fire(this, &Impl::Signals::change);
    Impl::notify_all(this);
}

void WAttribute::set_value(const char* text)
{
    set_value(WValue(std::string(text)));
}

const WLink* WAttribute::link() const
{
    return d_->link.get();
}

bool WAttribute::create_link(WAttribute* target)
{
    if (!target || target->in_link_chain(this))
        return false;
    d_->value = WValue();
    break_link(false);
    d_->set_link(WLink{target->path(), nullptr, false});
    Impl::retarget(this, target);
    detail::note_tree_edit();
    target->update_link_dependencies();
    Impl::fire(this, &Impl::Signals::change);
    Impl::notify_all(this);
    return true;
}

bool WAttribute::create_link(const std::string& path)
{
    if (path.empty())
        return false;
    d_->value = WValue();
    break_link(false);
    detail::note_tree_edit();
    d_->set_link(WLink{path, nullptr, false});
    update_link_dependencies();
    Impl::fire(this, &Impl::Signals::change);
    Impl::notify_all(this);
    return true;
}

void WAttribute::break_link(bool notify)
{
    if (!d_->link)
        return;
    if (WAttribute* target = d_->link->target) {
        d_->value = target->value();
        Impl::drop_target(this);
    }
    d_->link.reset();
    detail::note_tree_edit();
    Impl::fire(this, &Impl::Signals::link_change);
    if (notify) {
        Impl::fire(this, &Impl::Signals::change);
        Impl::notify_all(this);
    }
}

namespace {

// The own per-state attributes in key order, the last one of each name: what
// states(false) maps, without building the map.
detail::SmallList<WAttribute> own_states(const WAttribute* attribute)
{
    detail::SmallList<WAttribute> out;
    for (const auto& child : detail::data(attribute).children) {
        if (auto* state = detail::object_cast<WAttribute>(child.get()))
            out.push_back(state);
    }
    if (out.size() < 2)
        return out;
    WAttribute** first = out.begin();
    const std::size_t count = out.size();
    const auto by_name = [](const WAttribute* a, const WAttribute* b) { return a->object_name() < b->object_name(); };
    if (count > scan_limit) {
        std::stable_sort(first, first + count, by_name);
    } else {
        // Insertion sort: stable, and most lists are short.
        for (std::size_t i = 1; i < count; ++i) {
            WAttribute* moving = first[i];
            std::size_t at = i;
            for (; at > 0 && by_name(moving, first[at - 1]); --at)
                first[at] = first[at - 1];
            first[at] = moving;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 1 < count && first[i + 1]->object_name() == first[i]->object_name())
            continue;
        first[kept++] = first[i];
    }
    out.resize_down(kept);
    return out;
}

void report_link(const char* kind, const std::string& link_path, const std::string& attribute_path)
{
    if (link_path.empty())
        return;
    log("engine: " + std::string(kind) + " link `" + link_path + "` on attribute `" + attribute_path + "`.");
}

} // namespace

void WAttribute::resolve_links()
{
    detail::note_tree_edit();
    if (d_->link) {
        WAttribute* target = find_link_target(this, d_->link->path);
        if (!target) {
            d_->link->cyclic = false;
            report_link("unresolved", d_->link->path, path());
        } else if (Impl::closes_cycle(this, target)) {
            d_->link->cyclic = true;
            Impl::drop_target(this);
            report_link("cyclic", d_->link->path, path());
        } else {
            d_->link->cyclic = false;
            Impl::retarget(this, target);
        }
    }
    if (!detail::data(this).children.empty()) {
        for (WAttribute* state : own_states(this))
            state->resolve_links();
    }
    Impl::fire(this, &Impl::Signals::change);
}

std::map<std::string, WAttribute*> WAttribute::states(bool include_inherited) const
{
    std::map<std::string, WAttribute*> out;
    for (const auto& child : WObject::children()) {
        if (auto* attribute = detail::object_cast<WAttribute>(child.get()))
            out[attribute->object_name()] = attribute;
    }
    if (!include_inherited)
        return out;
    // Up the base chain: a key already taken nearer to this attribute wins.
    const WAttribute* current = this;
    for (;;) {
        auto* layer = detail::object_cast<WLayer>(current->WObject::parent());
        WLayer* base = layer ? layer->base() : nullptr;
        const WAttribute* inherited = base ? base->find_attribute(object_name()) : nullptr;
        if (!inherited)
            return out;
        std::map<std::string, WAttribute*> level;
        for (const auto& child : inherited->WObject::children()) {
            if (auto* attribute = detail::object_cast<WAttribute>(child.get()))
                level[attribute->object_name()] = attribute;
        }
        out.merge(level);
        current = inherited;
    }
}

bool WAttribute::has_states() const { return !states(true).empty(); }

WAttribute* WAttribute::state(const WStateNames& active) const
{
    if (Impl::state_cache_stale(this))
        Impl::rebuild_state_cache(this);
    const auto& entries = Impl::extra(this)->state_cache->entries;
    if (entries.empty() || active.empty())
        return nullptr;
    const Impl::StateEntry* best = nullptr;
    for (const Impl::StateEntry& entry : entries) {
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
    if (auto* owner = detail::object_cast<WAttribute>(up))
        return owner->path() + "." + object_name();
    if (auto* layer = detail::object_cast<WLayer>(up)) {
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
    for (WAttribute* state : own_states(this))
        state->clone_to(copy.get());
    return parent->add_child(std::move(copy));
}

std::vector<WAttribute*> WAttribute::dependents(bool recursive) const
{
    std::vector<WAttribute*> out;
    if (!recursive) {
        Impl::append_direct_dependents(this, out);
        return out;
    }
    // The direct dependents, then each one's dependents(true) in turn, as a
    // recursive walk lists them, with an explicit stack.
    struct Frame {
        std::size_t first;  // where this attribute's direct dependents start in out
        std::size_t count;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    const auto enter = [&](const WAttribute* attribute) {
        const std::size_t first = out.size();
        Impl::append_direct_dependents(attribute, out);
        frames.push_back({first, out.size() - first, 0});
    };
    enter(this);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.count) {
            frames.pop_back();
            continue;
        }
        const WAttribute* dependent = out[frame.first + frame.next++];
        enter(dependent);
    }
    return out;
}

void WAttribute::Impl::append_direct_dependents(const WAttribute* attribute, std::vector<WAttribute*>& out)
{
    const Dependents* dependents = dependents_of(attribute);
    if (!dependents)
        return;
    for (WAttribute* dependent : dependents->list) {
        if (dependent)
            out.push_back(dependent);
    }
}

bool WAttribute::Impl::closes_cycle(const WAttribute* source, const WAttribute* target)
{
    // Linking source to target closes a cycle when target's chain reaches
    // source, that is when target is among source's dependents, directly or
    // further down. Both walks go one step at a time, side by side, so the
    // answer costs the shorter of the two: long chains resolve in linear time.
    if (target == source)
        return true;
    // Without dependents nothing leads back to source (the usual case while loading).
    if (const Dependents* dependents = dependents_of(source); !dependents || dependents->list.empty())
        return false;
    const WAttribute* chain = target;
    std::vector<std::pair<const WAttribute*, std::size_t>> below{{source, 0}};
    for (;;) {
        if (chain == source)
            return true;
        if (!chain)
            return false;
        chain = of(chain).resolved_target();
        for (;;) {
            if (below.empty())
                return false;
            auto& [attribute, next] = below.back();
            const Dependents* list = dependents_of(attribute);
            if (!list || next == list->list.size()) {
                below.pop_back();
                continue;
            }
            const WAttribute* dependent = list->list[next++];
            if (!dependent)
                continue;
            if (dependent == target)
                return true;
            below.emplace_back(dependent, 0);
            break;
        }
    }
}

bool WAttribute::in_link_chain(const WAttribute* other) const
{
    for (const WAttribute* current = this; current; current = Impl::of(current).resolved_target()) {
        if (current == other)
            return true;
    }
    return false;
}

WConnectionID WAttribute::on_change(std::function<void()> listener)
{
    return Impl::signal(this, &Impl::Signals::change).connect(std::move(listener));
}

WConnectionID WAttribute::on_link_change(std::function<void()> listener)
{
    return Impl::signal(this, &Impl::Signals::link_change).connect(std::move(listener));
}

void WAttribute::disconnect_change(WConnectionID id)
{
    if (Impl::Signals* signals = Impl::signals_of(this))
        signals->change.disconnect(id);
}

void WAttribute::disconnect_link_change(WConnectionID id)
{
    if (Impl::Signals* signals = Impl::signals_of(this))
        signals->link_change.disconnect(id);
}

void WAttribute::update_link_dependencies()
{
    Impl::fire(this, &Impl::Signals::link_change);
    Impl::notify_all(this, &Impl::Signals::link_change);
}

WAttribute* find_link_target(const WAttribute* attribute, const std::string& path)
{
    if (path.empty())
        return nullptr;
    // Cut as split() would: a final "/" adds no piece; the last piece names the
    // attribute and every piece before it, empty ones included, a layer.
    std::string_view text = path;
    if (text.back() == '/')
        text.remove_suffix(1);
    const std::size_t cut = text.rfind('/');
    const std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);

    WLayer* start = nullptr;
    for (WObject* up = attribute->WObject::parent(); up && !start; up = up->parent())
        start = detail::object_cast<WLayer>(up);
    if (!start)
        return nullptr;

    if (cut == std::string_view::npos) {
        for (WLayer* layer = start; layer; layer = layer->parent()) {
            if (WAttribute* found = layer->find_attribute(name))
                return found;
        }
        return nullptr;
    }
    const std::string_view layers = text.substr(0, cut);
    const auto walk = [layers](const WLayer* from) -> const WLayer* {
        std::string_view rest = layers;
        for (;;) {
            const std::size_t next = rest.find('/');
            from = from->find_child_layer(rest.substr(0, next));
            if (!from || next == std::string_view::npos)
                return from;
            rest.remove_prefix(next + 1);
        }
    };
    const WLayer* layer = walk(start->namespace_root());
    if (!layer)
        layer = walk(start->root());
    return layer ? layer->find_attribute(name) : nullptr;
}

} // namespace Wendra
