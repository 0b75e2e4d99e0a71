#include "language/wobject.h"

#include "language/wattribute.h"
#include "language/wlayer.h"
#include "language/wobject_p.h"

#include <algorithm>
#include <cstdint>
#include <functional>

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

void* WObject::operator new(std::size_t size) { return detail::pool_allocate(size); }

void WObject::operator delete(void* pointer, std::size_t size) { detail::pool_release(pointer, size); }

WObject::WObject() : d_(std::make_unique<Impl>()) { ++live; }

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
        child.reset();
    }
    teardown = nullptr;
}

} // namespace

WObject::~WObject()
{
    --live;
    // A pool may hand this address to a new object: caches keyed on it must go.
    detail::note_tree_edit();
    if (d_->destroyed) {
        d_->destroyed->execute();
        d_->destroyed.reset();
    }
    // Taken out first so that nothing reached during the teardown sees
    // half-destroyed children in the list. The children outlive this object
    // for a moment, so they are detached from it.
    Children doomed = std::move(d_->children);
    d_->children.clear();
    if (doomed.empty())
        return;
    for (auto& child : doomed)
        child->d_->parent = nullptr;
    destroy_children(std::move(doomed));
}

const std::string& WObject::object_name() const { return d_->object_name; }

void WObject::set_object_name(std::string name)
{
    if (d_->parent)
        ++renamed_children;
    detail::note_tree_edit();
    d_->object_name = std::move(name);
}

WObject* WObject::parent() const { return d_->parent; }

const WObject::Children& WObject::children() const { return d_->children; }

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
    auto& list = d_->children;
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
    auto& list = d_->children;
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
    if (!d_->destroyed)
        d_->destroyed = std::make_unique<Impl::Destroyed>();
    return d_->destroyed->connect(std::move(listener));
}

void WObject::disconnect_destroyed(WConnectionID id)
{
    if (d_->destroyed)
        d_->destroyed->disconnect(id);
}

} // namespace Wendra
