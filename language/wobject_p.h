#pragma once

// Private to the theme-language library: the object base's data, for the
// library's own hot paths, and a kind tag that replaces dynamic_cast there.

#include "language/wobject.h"
#include "language/wpool_p.h"

#include <cstdint>
#include <string>

namespace Wendra {

class WLayer;
class WAttribute;

namespace detail {

enum class ObjectKind : std::uint8_t { object, layer, attribute };

} // namespace detail

struct WObject::Impl : detail::PoolAllocated<WObject::Impl> {
    // The most derived of the library's classes whose part of the object is
    // still alive: set by their constructors, reset at the end of their
    // destructors, so it answers what dynamic_cast would. First, so that it
    // sits beside the object it belongs to (the two are made one after the
    // other): walks over children test it for every child.
    detail::ObjectKind kind = detail::ObjectKind::object;
    std::string object_name;
    Children children;
    std::uint64_t children_version = 0;
    WObject* parent = nullptr;
    // Made by the first listener: few objects are watched.
    struct Destroyed : WConnector<>, detail::PoolAllocated<Destroyed> {};
    std::unique_ptr<Destroyed> destroyed;
};

namespace detail {

struct ObjectAccess {
    static WObject::Impl& of(const WObject* object) { return *object->d_; }
};

inline WObject::Impl& data(const WObject* object) { return ObjectAccess::of(object); }

// Objects of the library alive on this thread.
std::uint64_t live_objects();

// Bounds what finalize() copies from bases on this thread while it lives:
// once the live objects have grown by the allowance, merges copy nothing
// more, and exceeded() says so.
class CopyAllowance {
public:
    explicit CopyAllowance(std::uint64_t objects);
    ~CopyAllowance();
    CopyAllowance(const CopyAllowance&) = delete;
    CopyAllowance& operator=(const CopyAllowance&) = delete;

    bool exceeded() const { return exceeded_; }
    // False, and exceeded from then on, once the allowance is used up.
    static bool allows_copies();

private:
    std::uint64_t limit_;
    bool exceeded_ = false;
    CopyAllowance* outer_;
};

// Grows whenever an object that has a parent is renamed. Renaming leaves the
// children version alone, so name indexes of children compare this as well.
std::uint64_t child_renames();

// Called by every operation that changes a tree; see tree_generation().
void note_tree_edit();
// Called when an attribute without a link takes a new value: a tree edit that leaves the shape alone.
void note_value_edit();

template <typename T>
struct KindOf;
template <>
struct KindOf<WLayer> {
    static constexpr ObjectKind value = ObjectKind::layer;
};
template <>
struct KindOf<WAttribute> {
    static constexpr ObjectKind value = ObjectKind::attribute;
};

// dynamic_cast<T*> for the library's two object classes.
template <typename T>
T* object_cast(const WObject* object)
{
    return object && data(object).kind == KindOf<T>::value ? static_cast<T*>(const_cast<WObject*>(object)) : nullptr;
}

} // namespace detail

} // namespace Wendra
