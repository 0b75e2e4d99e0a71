#pragma once

// App/Dirs lists "dirs": each row holds a Label bound to the field "title" and a Remove
// button; a separator follows every row but the last. The default list action drops the
// clicked entry, as the theme-directory list does.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "render_tree_layers.h"

namespace Tavrin::testing {

struct DirListApp : HandBuiltApp {
    DirListApp()
    {
        Wendra::WLayer* list = add(app_layer, "Dirs");
        set(list, "Bind", std::string("List:dirs"));
        Wendra::WLayer* row = add(list, "Row");
        Wendra::WLayer* label = add(row, "Label", "Text");
        set(label, "Bind", std::string("Field:title"));
        remove_button = add(row, "Remove", "Button");
        set(remove_button, "Intent", std::string("list:remove"));
        add(list, "Line");
        app.default_list_action = [this](const std::string& list_name, const std::string& id,
                                         const std::string& action) {
            calls.push_back(list_name + "," + id + "," + action);
            std::vector<ListEntry> entries = app.lists[list_name];
            std::erase_if(entries, [&](const ListEntry& e) { return e.id == id; });
            app.set_list(list_name, std::move(entries));
        };
        app.layer_engine.root()->resolve_bases();
    }

    Wendra::WLayer* remove_button = nullptr;
    std::vector<std::string> calls;  // list,id,action of every list action
};

} // namespace Tavrin::testing
