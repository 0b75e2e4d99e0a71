#pragma once

// Private to the theme-language library: the object base's data, for the
// library's own hot paths, and a kind tag that replaces dynamic_cast there.
// An object is one block: its data sits inside it, names are shared texts
// where they repeat, and what few objects need (signals, indexes, the lists
// of dependents and derived layers) lives in one extra part made on demand.

#include "language/wobject.h"
#include "language/wpool_p.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Wendra {

class WLayer;
class WAttribute;

namespace detail {

enum class ObjectKind : std::uint8_t { object, layer, attribute };

// An object's name, or a layer's base path. Trees repeat a few dozen
// attribute names over and over: a text met more than once becomes shared,
// kept for the whole process in one table, and holders point to it without
// counting; other texts are owned by their holder. Only texts seen twice are
// shared, and only up to a bound, so unique names (one per widget) never
// fill the table.
class NameRef {
public:
    NameRef() = default;
    explicit NameRef(std::string_view text) : bits_(text.empty() ? 0 : make(text)) {}
    NameRef(const NameRef& other) : bits_(other.owned() ? own(*other.text()) : other.bits_) {}
    NameRef(NameRef&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    NameRef& operator=(NameRef other) noexcept
    {
        std::swap(bits_, other.bits_);
        return *this;
    }
    ~NameRef()
    {
        if (owned())
            disown(text());
    }

    const std::string& str() const { return bits_ ? *text() : no_text(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return !bits_; }

private:
    // The low bit marks a shared text.
    static constexpr std::uintptr_t shared_bit = 1;

    static std::uintptr_t make(std::string_view text);
    static std::uintptr_t own(std::string_view text);
    static void disown(const std::string* text);
    static const std::string& no_text();

    bool owned() const { return bits_ && !(bits_ & shared_bit); }
    const std::string* text() const { return reinterpret_cast<const std::string*>(bits_ & ~shared_bit); }

    std::uintptr_t bits_ = 0;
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

// Counts, process-wide, the parts of objects that have held a listener.
// While there are none, no listener can run during a teardown, so nothing
// can see the objects still waiting to be destroyed.
class ListenerCount {
public:
    ListenerCount() { count().fetch_add(1, std::memory_order_relaxed); }
    ListenerCount(const ListenerCount&) : ListenerCount() {}
    ListenerCount& operator=(const ListenerCount&) = default;
    ~ListenerCount() { count().fetch_sub(1, std::memory_order_relaxed); }

    static bool none() { return count().load(std::memory_order_relaxed) == 0; }

private:
    static std::atomic<std::size_t>& count();
};

// Parts of an object that few objects need, made on first use: the destroyed
// signal here, and in the extras of the derived classes their own rarely used
// parts. One pointer per object holds them all.
struct ObjectExtra : PoolAllocated<ObjectExtra> {
    virtual ~ObjectExtra();
    WConnector<> destroyed;
    std::optional<ListenerCount> listened;  // set by the first destroyed listener
};

// Whether this thread is destroying the children of a dying object while no
// listener exists: lists that lose entries then need not be compacted, as
// their owners are likely to go in the same teardown.
bool quiet_teardown();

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
