#pragma once

#include "language/wconnections.h"
#include "language/wobject.h"

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Wendra {

class WAttribute;

// Empty, double, boolean, text, in that order.
using WValue = std::variant<std::monostate, double, bool, std::string>;

using WStateNames = std::vector<std::string>;

struct WLink {
    std::string path;              // as written: layer names, "/", attribute name last
    WAttribute* target = nullptr;  // null while unresolved
    bool cyclic = false;
};

// A named property of a layer: a value or a link, plus per-state values held
// as child attributes named by their sorted state names joined with ":".
class WAttribute : public WObject {
public:
    explicit WAttribute(std::string name = {});
    ~WAttribute() override;

    // The stored value at the end of the resolved link chain.
    const WValue& value() const;
    // The value shown under the active state names (per-state values and links followed).
    const WValue& value(const WStateNames& active) const;

    void set_value(WValue value);
    void set_value(const char* text);
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    void set_value(I number)
    {
        set_value(WValue(static_cast<double>(number)));
    }

    const WLink* link() const;
    bool create_link(WAttribute* target);
    bool create_link(const std::string& path);
    void break_link(bool notify = true);
    void resolve_links();

    std::map<std::string, WAttribute*> states(bool include_inherited) const;
    bool has_states() const;
    WAttribute* state(const WStateNames& active) const;

    template <typename T>
    const T* as_if(const WStateNames& active = {}) const
    {
        return std::get_if<T>(&value(active));
    }
    template <typename T>
    T as(const WStateNames& active = {}) const
    {
        const T* v = as_if<T>(active);
        return v ? *v : T{};
    }

    std::string path() const;
    WAttribute* clone_to(WObject* parent) const;
    std::vector<WAttribute*> dependents(bool recursive) const;
    bool in_link_chain(const WAttribute* other) const;

    WConnectionID on_change(std::function<void()> listener);
    WConnectionID on_link_change(std::function<void()> listener);
    void disconnect_change(WConnectionID id);
    void disconnect_link_change(WConnectionID id);
    void update_link_dependencies();

    struct Impl;

private:
    detail::InlinePart<Impl, 48> d_;
};

// The attribute that a link path denotes as seen from attribute, or null.
WAttribute* find_link_target(const WAttribute* attribute, const std::string& path);

} // namespace Wendra
