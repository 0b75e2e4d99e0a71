#include "language/wobject.h"

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wobject_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace Wendra {

// The pools hand out blocks aligned to their granule only.
static_assert(alignof(WLayer) <= detail::BlockPool::granule && alignof(WAttribute) <= detail::BlockPool::granule);

namespace {

std::uint64_t renamed_children = 0;
std::uint64_t tree_edits = 0;
std::uint64_t shape_edits = 0;

} // namespace

std::uint64_t detail::child_renames() { return renamed_children; }

namespace {

thread_local std::uint64_t live = 0;
thread_local detail::CopyAllowance* allowance = nullptr;

} // namespace

std::uint64_t detail::live_objects() { return live; }

detail::CopyAllowance::CopyAllowance(std::uint64_t objects)
    : limit_(live + objects < live ? UINT64_MAX : live + objects), outer_(allowance)
{
    allowance = this;
}

detail::CopyAllowance::~CopyAllowance() { allowance = outer_; }

bool detail::CopyAllowance::allows_copies()
{
    if (!allowance)
        return true;
    if (live > allowance->limit_)
        allowance->exceeded_ = true;
    return !allowance->exceeded_;
}

void detail::note_tree_edit()
{
    ++tree_edits;
    ++shape_edits;
}

void detail::note_value_edit() { ++tree_edits; }

std::uint64_t tree_generation() { return tree_edits; }

std::uint64_t structure_generation() { return shape_edits; }

namespace {

// Texts shared by names, for the whole process: objects may outlive static
// destruction, so the table is never destroyed.
class SharedNames {
public:
    // At most this many texts are shared, each at most this long; others stay
    // owned, so what the process keeps for good stays a few megabytes.
    static constexpr std::size_t limit = 16384;
    static constexpr std::size_t longest = 256;

    static SharedNames& instance()
    {
        static SharedNames* names = new SharedNames;
        return *names;
    }

    // The shared text equal to text, or null; adds it when add is set and
    // there is room.
    const std::string* find(std::string_view text, bool add)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (auto it = index_.find(text); it != index_.end())
            return it->second;
        if (!add || texts_.size() >= limit || text.size() > longest)
            return nullptr;
        const std::string* made = &texts_.emplace_back(text);
        index_.emplace(*made, made);
        return made;
    }

private:
    std::mutex lock_;
    std::unordered_map<std::string_view, const std::string*> index_;
    std::deque<std::string> texts_;
};

// Per thread, by hash: the shared text found last, and a fingerprint of the
// owned text made last, so that a second sighting shares it.
struct LocalNames {
    static constexpr std::size_t slots = 2048;
    const std::string* shared[slots] = {};
    std::uint32_t seen[slots] = {};
};
thread_local LocalNames local_names;

// Names are short: eight bytes at a time, mixed inline, instead of the
// library's out-of-line hash for every object made.
std::uint64_t name_hash(std::string_view text)
{
    std::uint64_t hash = text.size() * 0x9e3779b97f4a7c15ull;
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
        hash ^= hash >> 31;
    };
    const auto load = [&text](std::size_t at, auto word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    const std::size_t size = text.size();
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8)
        mix(load(at, std::uint64_t{}));
    // The tail with fixed-size loads (overlapping the bytes before it where
    // there are some): a copy of variable size is a library call.
    if (const std::size_t rest = size - at; rest > 0) {
        if (size >= 8)
            mix(load(size - 8, std::uint64_t{}) >> (8 * (8 - rest)));
        else if (rest >= 4)
            mix(load(0, std::uint32_t{}) | load(rest - 4, std::uint32_t{}) << 32);
        else
            mix(load(0, std::uint8_t{}) | load(rest / 2, std::uint8_t{}) << 8 | load(rest - 1, std::uint8_t{}) << 16);
    }
    hash *= 0x94d049bb133111ebull;
    return hash ^ (hash >> 32);
}

} // namespace

std::uintptr_t detail::NameRef::make(std::string_view text)
{
    const std::uint64_t hash = name_hash(text);
    const std::size_t slot = hash % LocalNames::slots;
    const std::string*& cached = local_names.shared[slot];
    if (cached && *cached == text)
        return reinterpret_cast<std::uintptr_t>(cached) | shared_bit;
    const auto fingerprint = static_cast<std::uint32_t>(hash >> 32) | 1u;
    // A text this thread has not met lately is owned without asking the
    // shared table: sharing only saves memory, and most such texts are unique.
    const bool again = local_names.seen[slot] == fingerprint;
    if (const std::string* shared = again ? SharedNames::instance().find(text, true) : nullptr) {
        cached = shared;
        return reinterpret_cast<std::uintptr_t>(shared) | shared_bit;
    }
    local_names.seen[slot] = fingerprint;
    return own(text);
}

std::uintptr_t detail::NameRef::own(std::string_view text)
{
    static_assert(alignof(std::string) > shared_bit && alignof(std::string) <= BlockPool::granule);
    return reinterpret_cast<std::uintptr_t>(new (pool_allocate(sizeof(std::string))) std::string(text));
}

void detail::NameRef::disown(const std::string* text)
{
    text->~basic_string();
    pool_release(const_cast<std::string*>(text), sizeof(std::string));
}

const std::string& detail::NameRef::no_text()
{
    static const std::string none;
    return none;
}

const WObject::Children& detail::ChildSlot::none()
{
    static const Children list;
    return list;
}

std::atomic<std::size_t>& detail::ListenerCount::count()
{
    static std::atomic<std::size_t> parts{0};
    return parts;
}

detail::ObjectExtra::~ObjectExtra() = default;

detail::ObjectExtra& detail::made_extra(const WObject* object)
{
    auto& extra = data(object).extra;
    if (!extra) {
        switch (data(object).kind) {
        case ObjectKind::layer:
            extra = make_layer_extra();
            break;
        case ObjectKind::attribute:
            extra = make_attribute_extra();
            break;
        case ObjectKind::object:
            extra = std::make_unique<ObjectExtra>();
            break;
        }
    }
    return *extra;
}

void* WObject::operator new(std::size_t size) { return detail::pool_allocate(size); }

void WObject::operator delete(void* pointer, std::size_t size) { detail::pool_release(pointer, size); }

WObject::WObject()
{
    static_assert(sizeof(Impl) == decltype(d_)::size && alignof(Impl) <= 8);
    new (d_.room()) Impl;
    ++live;
}

namespace {

// Children lists still to destroy, innermost last. The outermost destructor
// of a teardown runs them; destructors inside it only add their own list, so
// a subtree of any depth is destroyed without recursion, in the same order:
// each object's children in list order, each with its whole subtree.
struct Teardown {
    WObject::Children list;
    std::size_t next = 0;
};
thread_local std::vector<Teardown>* teardown = nullptr;

void destroy_children(WObject::Children doomed)
{
    if (teardown) {
        teardown->push_back({std::move(doomed), 0});
        return;
    }
    std::vector<Teardown> pending;
    pending.push_back({std::move(doomed), 0});
    teardown = &pending;
    while (!pending.empty()) {
        Teardown& top = pending.back();
        if (top.next == top.list.size()) {
            pending.pop_back();
            continue;
        }
        // Moved out first: destroying it may add to the pending lists.
        std::unique_ptr<WObject> child = std::move(top.list[top.next++]);
        if (top.next < top.list.size())
            __builtin_prefetch(top.list[top.next].get(), 1);
        detail::data(child.get()).parent = nullptr;
        child.reset();
    }
    teardown = nullptr;
}

} // namespace

bool detail::quiet_teardown() { return teardown && ListenerCount::none(); }

WObject::~WObject()
{
    --live;
    // A pool may hand this address to a new object: caches keyed on it must go.
    detail::note_tree_edit();
    if (d_->extra) {
        d_->extra->destroyed.execute();
        d_->extra.reset();
    }
    // Taken out first so that nothing reached during the teardown sees
    // half-destroyed children in the list. The children outlive this object
    // for a moment, so they are detached from it.
    Children* list = d_->children.get();
    if (!list || list->empty()) {
        d_->~Impl();
        return;
    }
    Children doomed = std::move(*list);
    list->clear();
    // A listener may look at children still waiting; without listeners each
    // child is detached just before it goes, which spares a pass over them.
    if (!detail::ListenerCount::none()) {
        for (auto& child : doomed)
            child->d_->parent = nullptr;
    }
    destroy_children(std::move(doomed));
    d_->~Impl();
}

const std::string& WObject::object_name() const { return d_->object_name; }

void WObject::set_object_name(std::string name)
{
    if (d_->parent)
        ++renamed_children;
    detail::note_tree_edit();
    d_->object_name = detail::NameRef(name);
}

WObject* WObject::parent() const { return d_->parent; }

const WObject::Children& WObject::children() const { return d_->children.list(); }

std::uint64_t WObject::children_version() const { return d_->children_version; }

WObject* WObject::add_child(std::unique_ptr<WObject> child)
{
    WObject* raw = child.get();
    raw->d_->parent = this;
    d_->children.push_back(std::move(child));
    ++d_->children_version;
    detail::note_tree_edit();
    return raw;
}

void WObject::destroy_child(WObject* child)
{
    Children* found = d_->children.get();
    if (!found)
        return;
    auto& list = *found;
    auto it = std::find_if(list.begin(), list.end(), [child](const auto& owned) { return owned.get() == child; });
    if (it == list.end())
        return;
    std::unique_ptr<WObject> doomed = std::move(*it);
    list.erase(it);
    // Bumped before the teardown so caches keyed on the version never hand
    // out the dying child to listeners of its destruction.
    ++d_->children_version;
    detail::note_tree_edit();
    doomed.reset();
}

void WObject::reorder_children(const std::vector<WObject*>& order)
{
    auto& list = d_->children.made();
    // One listed child keeps its own slot: nothing moves.
    if (order.size() <= 1) {
        ++d_->children_version;
        return;
    }
    constexpr std::size_t used = ~std::size_t{0};
    // Current positions sorted by pointer; an entry found once is used up, so a repeat is ignored.
    std::vector<std::pair<WObject*, std::size_t>> position;
    position.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        position.emplace_back(list[i].get(), i);
    const auto before = [](const auto& entry, WObject* key) { return std::less<WObject*>()(entry.first, key); };
    std::sort(position.begin(), position.end(),
              [](const auto& a, const auto& b) { return std::less<WObject*>()(a.first, b.first); });

    std::vector<std::size_t> listed;  // current positions, in the requested order
    listed.reserve(order.size());
    for (WObject* object : order) {
        auto it = std::lower_bound(position.begin(), position.end(), object, before);
        if (it == position.end() || it->first != object || it->second == used)
            continue;
        listed.push_back(it->second);
        it->second = used;
    }

    std::vector<std::size_t> slots = listed;
    std::sort(slots.begin(), slots.end());
    std::vector<std::unique_ptr<WObject>> moving;
    moving.reserve(listed.size());
    for (std::size_t from : listed)
        moving.push_back(std::move(list[from]));
    for (std::size_t i = 0; i < slots.size(); ++i)
        list[slots[i]] = std::move(moving[i]);
    ++d_->children_version;
    detail::note_tree_edit();
}

WConnectionID WObject::on_destroyed(std::function<void()> listener)
{
    detail::ObjectExtra& extra = detail::made_extra(this);
    if (!extra.listened)
        extra.listened.emplace();
    return extra.destroyed.connect(std::move(listener));
}

void WObject::disconnect_destroyed(WConnectionID id)
{
    if (d_->extra)
        d_->extra->destroyed.disconnect(id);
}

} // namespace Wendra
