#pragma once

// Private to the theme-language library: the object base's data, for the
// library's own hot paths, and a kind tag that replaces dynamic_cast there.

#include "language/wobject.h"
#include "language/wpool_p.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Wendra {

class WLayer;
class WAttribute;

namespace detail {

enum class ObjectKind : std::uint8_t { object, layer, attribute };

// A name text shared by objects: trees repeat a few dozen attribute names
// over and over. Each holder keeps a counted reference; a per-thread cache
// hands out the same text for equal names. The count is atomic because a
// tree may be torn down on another thread than the one that made it.
class Name : public PoolAllocated<Name> {
public:
    // A reference to a text equal to name, shared where the cache has one.
    static const Name* make(std::string_view text);
    void acquire() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const;
    const std::string& text() const { return text_; }

private:
    explicit Name(std::string_view text) : text_(text) {}
    mutable std::atomic<std::uint32_t> refs_{1};
    std::string text_;
};

// An owned reference to a Name; null for the empty text.
class NameRef {
public:
    NameRef() = default;
    explicit NameRef(std::string_view text) : name_(text.empty() ? nullptr : Name::make(text)) {}
    NameRef(const NameRef& other) : name_(other.name_)
    {
        if (name_)
            name_->acquire();
    }
    NameRef(NameRef&& other) noexcept : name_(std::exchange(other.name_, nullptr)) {}
    NameRef& operator=(NameRef other) noexcept
    {
        std::swap(name_, other.name_);
        return *this;
    }
    ~NameRef()
    {
        if (name_)
            name_->release();
    }

    const std::string& str() const { return name_ ? name_->text() : no_text(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return !name_; }

private:
    static const std::string& no_text();
    const Name* name_ = nullptr;
};

inline bool operator==(const NameRef& a, std::string_view b) { return std::string_view(a.str()) == b; }

// The children list of an object, made by the first child: most attributes
// have none. Once made it stays until the object dies, so references to it
// stay valid while children come and go.
class ChildSlot {
public:
    using Children = WObject::Children;

    const Children& list() const { return list_ ? *list_ : none(); }
    // The list, made when missing.
    Children& made()
    {
        if (!list_)
            list_.reset(new List);
        return *list_;
    }
    Children* get() { return list_.get(); }

    bool empty() const { return !list_ || list_->empty(); }
    std::size_t size() const { return list_ ? list_->size() : 0; }
    const std::unique_ptr<WObject>& operator[](std::size_t i) const { return (*list_)[i]; }
    Children::const_iterator begin() const { return list().begin(); }
    Children::const_iterator end() const { return list().end(); }
    Children::const_reverse_iterator rbegin() const { return list().rbegin(); }
    Children::const_reverse_iterator rend() const { return list().rend(); }
    void reserve(std::size_t size)
    {
        if (size)
            made().reserve(size);
    }
    void push_back(std::unique_ptr<WObject> child) { made().push_back(std::move(child)); }

private:
    struct List : Children, PoolAllocated<List> {};
    static const Children& none();
    std::unique_ptr<List> list_;
};

// Parts of an object that few objects need, made on first use: the destroyed
// signal here, and in the extras of the derived classes their own rarely used
// parts. One pointer per object holds them all.
struct ObjectExtra : PoolAllocated<ObjectExtra> {
    virtual ~ObjectExtra();
    WConnector<> destroyed;
};

// The extras of layers and attributes, made by their own source files.
std::unique_ptr<ObjectExtra> make_layer_extra();
std::unique_ptr<ObjectExtra> make_attribute_extra();

} // namespace detail

struct WObject::Impl {
    // The most derived of the library's classes whose part of the object is
    // still alive: set by their constructors, reset at the end of their
    // destructors, so it answers what dynamic_cast would. Beside the counter
    // in one word: every object carries both.
    std::uint64_t children_version : 56 = 0;
    detail::ObjectKind kind : 8 = detail::ObjectKind::object;
    detail::NameRef object_name;
    detail::ChildSlot children;
    WObject* parent = nullptr;
    std::unique_ptr<detail::ObjectExtra> extra;
};

namespace detail {

struct ObjectAccess {
    static WObject::Impl& of(const WObject* object) { return *object->d_; }
};

inline WObject::Impl& data(const WObject* object) { return ObjectAccess::of(object); }

// The object's extra, or null when it has none yet.
inline ObjectExtra* extra_of(const WObject* object) { return data(object).extra.get(); }
// The object's extra, made when missing, of the type its kind calls for.
ObjectExtra& made_extra(const WObject* object);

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
