#pragma once

#include "language/wconnections.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Wendra {

namespace detail {
struct ObjectAccess;

// Room for a class's private part inside the object itself, so that an
// object and its part are one block while the part's type stays private.
// The owning class constructs and destroys the part in that room.
template <typename T, std::size_t Size>
class InlinePart {
public:
    void* room() { return bytes_; }
    T* get() const { return std::launder(reinterpret_cast<T*>(const_cast<unsigned char*>(bytes_))); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    static constexpr std::size_t size = Size;

private:
    alignas(8) unsigned char bytes_[Size];
};
} // namespace detail

// Base of layer objects and attributes: a named node owning its children in order.
class WObject {
public:
    using Children = std::vector<std::unique_ptr<WObject>>;

    WObject();
    virtual ~WObject();

    WObject(const WObject&) = delete;
    WObject& operator=(const WObject&) = delete;

    // Trees hold objects by the ten thousand; they come from the library's
    // pools (objects larger than the pools' blocks are ordinary allocations).
    static void* operator new(std::size_t size);
    static void operator delete(void* pointer, std::size_t size);

    const std::string& object_name() const;
    void set_object_name(std::string name);

    WObject* parent() const;
    const Children& children() const;
    std::uint64_t children_version() const;

    WObject* add_child(std::unique_ptr<WObject> child);
    template <typename T>
    T* add_child(std::unique_ptr<T> child)
    {
        return static_cast<T*>(add_child(std::unique_ptr<WObject>(std::move(child))));
    }

    // Destroys the child with its subtree; a pointer that is not a child is ignored.
    void destroy_child(WObject* child);

    // The listed children take the slots they occupy now, in the listed order;
    // pointers that are not children, and repeats, are ignored.
    void reorder_children(const std::vector<WObject*>& order);

    WConnectionID on_destroyed(std::function<void()> listener);
    void disconnect_destroyed(WConnectionID id);

    // Appends the children of start that are a T, depth first when recursive
    // (each object before its descendants).
    template <typename T>
    static void find_children_helper(const WObject* start, std::vector<T*>& out, bool recursive)
    {
        // An explicit stack of (object, next child): trees can be deep.
        std::vector<std::pair<const WObject*, std::size_t>> stack{{start, 0}};
        while (!stack.empty()) {
            auto& [object, next] = stack.back();
            if (next == object->children().size()) {
                stack.pop_back();
                continue;
            }
            const WObject* child = object->children()[next++].get();
            if (auto* typed = dynamic_cast<T*>(const_cast<WObject*>(child)))
                out.push_back(typed);
            if (recursive)
                stack.emplace_back(child, 0);
        }
    }

    struct Impl;

private:
    friend struct detail::ObjectAccess;
    detail::InlinePart<Impl, 40> d_;
};

// Grows with every change to any object tree of the library (names, children,
// values, links, bases, destruction), so a cache of what a tree yields can tell
// that it still holds by comparing one number.
std::uint64_t tree_generation();

// Grows with every change tree_generation counts except a new value of an attribute
// that held no link: while it stays, the shape of every tree (names, children, links,
// bases) is as it was and only stored values may differ.
std::uint64_t structure_generation();

template <typename T>
void find_children_helper(const WObject* start, std::vector<T*>& out, bool recursive)
{
    WObject::find_children_helper<T>(start, out, recursive);
}

// Creates a T named name as the last child of parent (which must not be null).
template <typename T>
T* wMake(WObject* parent, std::string name)
{
    return parent->add_child(std::make_unique<T>(std::move(name)));
}

} // namespace Wendra
