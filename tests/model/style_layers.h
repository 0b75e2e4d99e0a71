#pragma once

// Builds small layer trees by hand, so style tests do not depend on the loader.

#include <string>
#include <utility>
#include <vector>

#include "language/wattribute.h"
#include "language/wlayer.h"

namespace Tavrin::testing {

inline Wendra::WAttribute* attribute(Wendra::WLayer* layer, const std::string& name)
{
    if (auto* existing = layer->find_attribute(name))
        return existing;
    return Wendra::wMake<Wendra::WAttribute>(layer, name);
}

inline Wendra::WAttribute* set(Wendra::WLayer* layer, const std::string& name, Wendra::WValue value)
{
    auto* a = attribute(layer, name);
    a->set_value(std::move(value));
    return a;
}

// A per-state value; key is the sorted state names joined with ":".
inline void set_state(Wendra::WLayer* layer, const std::string& name, const std::string& key, Wendra::WValue value)
{
    auto* a = attribute(layer, name);
    auto states = a->states(false);
    auto found = states.find(key);
    auto* state = found != states.end() ? found->second : Wendra::wMake<Wendra::WAttribute>(a, key);
    state->set_value(std::move(value));
}

inline Wendra::WLayer* layer(Wendra::WObject* parent, const std::string& name)
{
    return Wendra::wMake<Wendra::WLayer>(parent, name);
}

} // namespace Tavrin::testing
