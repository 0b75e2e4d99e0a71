#pragma once

#include "language/wobject.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Wendra {

class WAttribute;

// Splits text at sep: every separator ends a piece (empty pieces included);
// the rest after the last separator is a piece only when it is not empty.
template <typename Container>
Container split(std::string_view text, char sep)
{
    Container pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == sep) {
            pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        pieces.emplace_back(text.substr(start));
    return pieces;
}

// One node of the layer tree, optionally inheriting from a base layer.
class WLayer : public WObject {
public:
    WLayer();
    explicit WLayer(std::string name);
    ~WLayer() override;

    std::vector<WAttribute*> attributes() const;
    // Child layer objects only; WObject::children() still lists every child.
    std::vector<WLayer*> children() const;

    WAttribute* find_attribute(const std::string& name) const;
    WAttribute* find_attribute(std::string_view name) const;
    WAttribute* find_attribute(const char* name) const;

    WLayer* find_layer(const std::string& path) const;
    WLayer* find_layer(std::string_view path) const;
    WLayer* find_layer(const char* path) const;
    WLayer* find_layer(const std::deque<std::string>& segments) const;
    WLayer* find_layer(std::initializer_list<std::string> segments) const;
    // The first child layer of that name, or null; one path segment, taken as is.
    WLayer* find_child_layer(std::string_view name) const;

    WLayer* base() const;
    std::string base_path() const;
    void set_base_path(std::string path);
    bool has_unresolved_base() const;

    WLayer* parent() const;
    WLayer* root();
    const WLayer* root() const;
    WLayer* namespace_root();
    const WLayer* namespace_root() const;
    std::string path() const;

    void resolve_bases();
    void finalize();
    void resolve_links();
    WLayer* clone_to(WObject* parent) const;
    std::set<WLayer*> dependencies() const;

    bool finalizing() const { return finalizing_; }
    bool finalized() const { return finalized_; }

    struct Impl;

private:
    detail::InlinePart<Impl, 24> d_;
    bool finalizing_ = false;
    bool finalized_ = false;
};

} // namespace Wendra
