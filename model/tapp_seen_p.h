#pragma once

// Private to the model: lists as a render saw them, kept flat so that telling
// whether a list changed streams through one buffer instead of a copy of its maps,
// and where each row of an unchanged list stands.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/tapp.h"

namespace Tavrin::seen {

// The entries of a flat list that get rows, picked as for the live list: the row name
// and the entry's bytes, for same_entry.
struct FlatRow {
    std::string name;
    std::string_view entry;
};
std::vector<FlatRow> flat_rows(std::string_view flat, bool separators);
bool same_entry(const ListEntry& entry, std::string_view flat_entry);

// Where the places of a list's rows stand: a row, or the separator after it.
struct RowIndex {
    struct Place {
        std::size_t row = 0;    // among the rows that get nodes
        std::size_t entry = 0;  // in the list
        bool separator = false;
        std::size_t order() const { return 2 * row + (separator ? 1 : 0); }
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    bool separators = false;
    std::size_t rows = 0;
    std::unordered_map<std::string, Place, Hash, std::equal_to<>> places;

    RowIndex(const std::vector<ListEntry>& entries, bool separators);
    const Place* find(std::string_view name) const;
};

// A list as the last render saw it: its entries in one buffer, the sizes and bytes of
// every id, field name and value, with where each entry starts; its row index once a
// render asked for it.
struct SeenList {
    std::string flat;
    std::vector<std::size_t> starts;
    std::unique_ptr<RowIndex> rows;

    explicit SeenList(const std::vector<ListEntry>& entries);
    bool same(const std::vector<ListEntry>& entries) const;
};
using SeenLists = std::map<std::string, SeenList>;

// The per-render tables as a render made them, flat, to tell cheaply whether a caller touched them.
struct MadeTables {
    std::string theme_buttons;
    std::string list_actions;
    std::string checkbox_paths;

    void remember(const TApp& app);
    // Gives the app back the tables the render made where a caller changed them.
    void restore(TApp& app) const;
};

// The seen lists brought up to the app's, keeping the row index of every list that did not change.
void snapshot_lists(const std::map<std::string, std::vector<ListEntry>>& lists, SeenLists& seen);

}  // namespace Tavrin::seen
