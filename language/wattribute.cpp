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

struct WAttribute::Impl : detail::PoolAllocated<WAttribute::Impl> {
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
    };
    struct Signals : detail::PoolAllocated<Signals> {
        WConnector<> change;
        WConnector<> link_change;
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

    WAttribute* owner;
    std::unique_ptr<Dependents> dependents;
    std::unique_ptr<ChildIndex> child_index;
    std::size_t dependent_slot = 0;  // our place among our target's dependents
    std::unique_ptr<Link> link;
    WValue value;
    std::unique_ptr<Signals> signals;
    std::unique_ptr<StateCache> state_cache;

    explicit Impl(WAttribute* self) : owner(self) {}

    static Impl& of(const WAttribute* attribute) { return *attribute->d_; }

    void set_link(WLink made) { link = std::make_unique<Link>(std::move(made)); }

    void fire(Signal signal)
    {
        if (signals)
            (signals.get()->*signal).execute();
    }
    WConnector<>& signal(Signal which)
    {
        if (!signals)
            signals = std::make_unique<Signals>();
        return signals.get()->*which;
    }

    WAttribute* resolved_target() const { return link ? link->target : nullptr; }

    std::vector<WAttribute*> dependents_snapshot() const
    {
        return dependents ? dependents->list : std::vector<WAttribute*>();
    }

    // An attribute depends on at most one target, its link target, and sits
    // in that target's list at most once.
    void add_dependent(WAttribute* dependent)
    {
        if (!dependents)
            dependents = std::make_unique<Dependents>();
        of(dependent).dependent_slot = dependents->list.size();
        dependents->list.push_back(dependent);
        ++dependents->version;
    }
    void remove_dependent(WAttribute* dependent)
    {
        if (!dependents)
            return;
        if (has_dependent(dependent)) {
            dependents->list[of(dependent).dependent_slot] = nullptr;
            if (++dependents->holes * 2 > dependents->list.size())
                squeeze_dependents();
        }
        ++dependents->version;
    }
    bool has_dependent(WAttribute* dependent) const
    {
        const std::size_t slot = of(dependent).dependent_slot;
        return dependents && slot < dependents->list.size() && dependents->list[slot] == dependent;
    }
    void squeeze_dependents()
    {
        auto& list = dependents->list;
        std::erase(list, nullptr);
        for (std::size_t i = 0; i < list.size(); ++i)
            of(list[i]).dependent_slot = i;
        dependents->holes = 0;
    }

    void retarget(WAttribute* target);
    static void append_direct_dependents(const WAttribute* attribute, std::vector<WAttribute*>& out);
    // Whether a link from source to target would close a cycle.
    static bool closes_cycle(const WAttribute* source, const WAttribute* target);
    void drop_target();

    // Fires the given signal of every dependent, depth first, over snapshots.
    void notify_all(Signal signal);
    void notify_all() { notify_all(&Signals::change); }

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

void WAttribute::Impl::notify_all(Signal signal)
{
    if (!dependents || dependents->list.empty())
        return;
    // Depth first with an explicit stack: link chains can be long. Each frame
    // walks one snapshot; an entry is skipped once the list it came from has
    // changed and no longer holds it.
    struct Frame {
        Impl* owner;
        std::vector<WAttribute*> snapshot;
        std::uint64_t version;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;
    frames.push_back({this, dependents->list, dependents->version, 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next == frame.snapshot.size()) {
            frames.pop_back();
            continue;
        }
        WAttribute* dependent = frame.snapshot[frame.next++];
        Impl& owner = *frame.owner;
        if (!dependent || (owner.dependents->version != frame.version && !owner.has_dependent(dependent)))
            continue;
        Impl& other = of(dependent);
        other.fire(signal);
        if (other.dependents && !other.dependents->list.empty())
            frames.push_back({&other, other.dependents->list, other.dependents->version, 0});
    }
}

void WAttribute::Impl::watch(WObject* object)
{
    Watched entry{object, object->children_version(), {}};
    if (object != owner) {
        // A watched object that dies empties the cache rather than dangle in it.
        entry.destroyed_id = object->on_destroyed([this] { unwatch_all(); });
    }
    state_cache->watched.push_back(entry);
}

void WAttribute::Impl::unwatch_all()
{
    if (!state_cache)
        return;
    for (const Watched& entry : state_cache->watched) {
        if (entry.object != owner)
            entry.object->disconnect_destroyed(entry.destroyed_id);
    }
    state_cache->watched.clear();
    state_cache->entries.clear();
    state_cache->bases.clear();
}

bool WAttribute::Impl::state_cache_stale() const
{
    if (!state_cache || state_cache->watched.empty())
        return true;
    if (state_cache->renames != detail::child_renames())
        return true;
    for (const Watched& entry : state_cache->watched) {
        if (entry.object->children_version() != entry.version)
            return true;
    }
    const WLayer* layer = detail::object_cast<WLayer>(owner->WObject::parent());
    if (!layer)
        return !state_cache->bases.empty();
    for (const WLayer* base : state_cache->bases) {
        if (layer->base() != base)
            return true;
        if (!base)
            break;
        layer = base;
    }
    return false;
}

void WAttribute::Impl::rebuild_state_cache()
{
    unwatch_all();
    if (!state_cache)
        state_cache = std::make_unique<StateCache>();
    state_cache->renames = detail::child_renames();
    watch(owner);
    if (auto* layer = detail::object_cast<WLayer>(owner->WObject::parent())) {
        WLayer* base = layer->base();
        for (; base; base = base->base()) {
            state_cache->bases.push_back(base);
            watch(base);
            WAttribute* inherited = base->find_attribute(owner->object_name());
            if (!inherited)
                break;
            watch(inherited);
        }
        if (!base)
            state_cache->bases.push_back(nullptr);
    }
    for (const auto& [key, attribute] : owner->states(true))
        state_cache->entries.push_back({attribute, split<std::list<std::string>>(key, ':')});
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
    auto& index = WAttribute::Impl::of(attribute).child_index;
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

WAttribute::WAttribute(std::string name) : d_(std::make_unique<Impl>(this))
{
    detail::data(this).kind = detail::ObjectKind::attribute;
    set_object_name(std::move(name));
}

WAttribute::~WAttribute()
{
    // Each dependent breaks its link, keeping the value at the end of this
    // attribute's chain. That value is looked up once, and again only after a
    // listener ran that might have changed it: many dependents of a long
    // chain would otherwise make the teardown quadratic.
    const std::vector<WAttribute*> snapshot = d_->dependents_snapshot();
    std::optional<WValue> kept;
    for (WAttribute* dependent : snapshot) {
        if (!dependent || !d_->has_dependent(dependent))
            continue;
        Impl& other = Impl::of(dependent);
        if (!kept)
            kept = value();
        other.value = *kept;
        other.drop_target();
        other.link.reset();
        if (other.signals && !other.signals->link_change.empty()) {
            other.signals->link_change.execute();
            kept.reset();
        }
    }
    // Without link-change listeners nobody sees the value kept from the link,
    // and following the chain for it would make tearing down long chains
    // quadratic.
    if (d_->link && (!d_->signals || d_->signals->link_change.empty())) {
        d_->drop_target();
        d_->link.reset();
    } else {
        break_link(false);
    }
    d_->unwatch_all();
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
    d_->fire(&Impl::Signals::change);
    d_->notify_all();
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
    d_->retarget(target);
    detail::note_tree_edit();
    target->update_link_dependencies();
    d_->fire(&Impl::Signals::change);
    d_->notify_all();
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
    d_->fire(&Impl::Signals::change);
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
    detail::note_tree_edit();
    d_->fire(&Impl::Signals::link_change);
    if (notify) {
        d_->fire(&Impl::Signals::change);
        d_->notify_all();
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
            d_->drop_target();
            report_link("cyclic", d_->link->path, path());
        } else {
            d_->link->cyclic = false;
            d_->retarget(target);
        }
    }
    for (WAttribute* state : own_states(this))
        state->resolve_links();
    d_->fire(&Impl::Signals::change);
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
    if (d_->state_cache_stale())
        d_->rebuild_state_cache();
    if (d_->state_cache->entries.empty() || active.empty())
        return nullptr;
    const Impl::StateEntry* best = nullptr;
    for (const Impl::StateEntry& entry : d_->state_cache->entries) {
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
    const Impl& d = of(attribute);
    if (!d.dependents)
        return;
    for (WAttribute* dependent : d.dependents->list) {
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
            const Dependents* list = of(attribute).dependents.get();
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
    return d_->signal(&Impl::Signals::change).connect(std::move(listener));
}

WConnectionID WAttribute::on_link_change(std::function<void()> listener)
{
    return d_->signal(&Impl::Signals::link_change).connect(std::move(listener));
}

void WAttribute::disconnect_change(WConnectionID id)
{
    if (d_->signals)
        d_->signals->change.disconnect(id);
}

void WAttribute::disconnect_link_change(WConnectionID id)
{
    if (d_->signals)
        d_->signals->link_change.disconnect(id);
}

void WAttribute::update_link_dependencies()
{
    d_->fire(&Impl::Signals::link_change);
    d_->notify_all(&Impl::Signals::link_change);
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
