/*
 * Lets a test set up an application in code instead of loading definition files. The constructor
 * creates the layers that others inherit from, add() hangs new ones into the tree with a base
 * path, and build() resolves those paths and renders. The layer pointers lead into app's layer
 * engine, so they are of use only while this object lives.
 */
#pragma once

// A TApp whose layer tree is built by hand: stock kinds below "Tavrin" and an
// application root "App".

#include <string>

#include "model/tapp.h"
#include "render_tree_dump.h"
#include "style_layers.h"

namespace Tavrin::testing {

class HandBuiltApp {
public:
    HandBuiltApp()
    {
        Wendra::WLayer* root = app.layer_engine.root();
        stock = layer(root, "Tavrin");
        // add() refers to these by name, so a kind passed to it has to match one of them exactly.
        for (const char* kind : {"Box", "Text", "Button", "Icon", "Editor", "Image", "Video", "Markdown", "QR",
                                 "Check Box", "Link", "Host", "Scanner", "Combo Box", "Detail"})
            layer(stock, kind);
        app_layer = layer(root, "App");
        app.root_layer = "App";
    }

    // A child layer inheriting from a stock kind (empty kind: no base).
    Wendra::WLayer* add(Wendra::WLayer* parent, const std::string& name, const std::string& kind = {})
    {
        Wendra::WLayer* l = layer(parent, name);
        if (!kind.empty())
            l->set_base_path("Tavrin/" + kind);
        return l;
    }

    RenderNode build()
    {
        // Resolved before every render, so layers added since the last build() get their base too.
        app.layer_engine.root()->resolve_bases();
        return app.build_render_tree();
    }

    std::string dump_tree() { return dump(build()); }

    static TTheme theme(const std::string& name, const std::string& publisher, const std::string& primary,
                        const std::string& foreground, const std::string& tertiary)
    {
        TTheme t;
        t.name = name;
        t.publisher = publisher;
        t.values["Primary"] = primary;
        t.values["Foreground"] = foreground;
        t.values["Tertiary"] = tertiary;
        // Differs per theme name: "X" gives "#sec-X".
        t.values["Secondary"] = std::string("#sec-") + name;
        return t;
    }

    TApp app;
    Wendra::WLayer* stock = nullptr;
    Wendra::WLayer* app_layer = nullptr;
};

} // namespace Tavrin::testing
