// Renders that rebuild only what changed against the plain whole-tree path: random
// edits of every table, of the layer tree and of the themes, over generated trees;
// after every step the patch JSON, the tree JSON and the per-render tables agree.
// TAVRIN_DIFF_STEPS sets the steps per seed (default 300, 15 in the sanitizer build).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/tapp.h"
#include "model/tapp_p.h"
#include "style_layers.h"

namespace Tavrin::testing {
namespace {

using Wendra::WAttribute;
using Wendra::WLayer;
using Wendra::WValue;

// A generated layer is named by the first two letters of its kind plus its index, and no two kinds
// here share those letters. A Combo Box that is the first child of App is therefore App/Co0, the
// path the Driver gives options to.
const char* const kinds[] = {"Box", "Text", "Button", "Icon", "Image", "Markdown", "QR", "Check Box", "Combo Box", "Editor"};
const char* const state_names[] = {"Selected", "Checked", "Narrow", "Mobile", "Done", "First", "Last", "Hover"};
const char* const colours[] = {"#ff000000", "#ffffffff", "#ff336699", "#80ff0000"};
// Dark and Light are loaded when a model is built, while Mid first arrives through
// random_theme_json, so a random load covers both a known id and a new one.
const char* const theme_names[] = {"Dark", "Light", "Mid"};

// Attributes that follow a theme key: colours, texts, numbers that scale for Mobile,
// visibility and a Bind, which a theme can turn into another kind of bind.
struct ThemeLink {
    const char* attribute;
    const char* key;
};
// The theme edits can give any key any value from theme_value, so a link also meets the other
// type: Font.Size follows Gradient.End, which may hold a colour text.
const ThemeLink theme_links[] = {
    {"Text Color", "Foreground"},   {"Text", "Secondary"},           {"Font.Size", "Gradient.End"},
    {"Visible", "Gradient.End"},    {"Layout.Spacing", "Gradient.Start"}, {"Size.Height Viewport", "Gradient.Start"},
    {"Fill.Start Color", "Gradient.Start Color"}, {"Bind", "Tertiary"},
};

// A value a theme may give any key: colours mostly, also numbers and texts that mean
// something to a Bind.
Wendra::WValue theme_value(unsigned pick)
{
    // Remainders 7, 8 and 9 reach the default, where pick is reduced again by the four colours.
    // For example 17 leaves 7, and 17 % 4 = 1 gives "#ffffffff".
    switch (pick % 10) {
    case 0: return 0.0;
    case 1: return 0.5;
    case 2: return 2.0;
    case 3: return std::string("ActiveThemeName");
    case 4: return std::string("Field:title");
    case 5: return std::string("List:L1");
    case 6: return std::string("State:Done:done");
    default: return std::string(colours[pick % std::size(colours)]);
    }
}

std::string theme_value_json(unsigned pick)
{
    // The value is a double or a string, and std::get would throw on another type. Numbers come
    // out as "0.500000", which JSON accepts; texts go between quotes unescaped, which works
    // because theme_value returns none with a quote or backslash.
    const Wendra::WValue value = theme_value(pick);
    if (const double* number = std::get_if<double>(&value))
        return std::to_string(*number);
    return "\"" + std::get<std::string>(value) + "\"";
}

// One model: a TApp with a layer tree generated from a seed. Two models of one seed
// are alike object for object, so an edit picked by index lands on the same place.
struct Model {
    TApp app;
    // These are borrowed pointers, since the layer tree in app owns the objects. An edit uses one
    // index for both models, so both lists must keep the same length and order, and nothing listed
    // may be destroyed while the model lives.
    std::vector<WAttribute*> attributes;  // editable through the object model
    std::vector<WLayer*> layers;          // below App, in creation order

    // The generator is local and seeded from the argument alone, so the tree depends on nothing
    // else. The sequence of draws decides every layer after it: an extra draw in fill or decorate
    // changes the whole tree that a seed stands for.
    explicit Model(unsigned seed)
    {
        std::mt19937 random(seed);
        WLayer* root = app.layer_engine.root();
        WLayer* stock = layer(root, "Tavrin");
        // Padding.Left is set on each stock layer so that a later edit of it there finds an
        // attribute to change, and through it reaches the layers based on that kind.
        for (const char* kind : kinds)
            set(layer(stock, kind), "Padding.Left", 0.0);
        layer(stock, "Detail");
        WLayer* theme = layer(root, "Theme");
        // Each canonical key gets an attribute before the App tree is built, so the links to
        // "Theme/..." made further down have a target when resolve_links runs.
        for (const auto& [key, value] : TTheme::canonical_defaults())
            set(theme, key, value);
        WLayer* top = layer(root, "App");
        app.root_layer = "App";
        fill(top, random, 0);
        add_list(top, "Rows", "L0", false);
        add_list(top, "More", "L1", true);
        add_deep_chain(top);
        WLayer* themes = add(top, "Themes", "Box");
        set(themes, "Bind", std::string("ThemeList"));
        WLayer* button = add(themes, "Pick", "Button");
        WLayer* label = add(button, "Label", "Text");
        set(label, "Bind", std::string("ThemeName"));
        // Bases and links are given as paths, so they are resolved once the whole tree stands. The
        // themes are loaded after that, and one is active before the first render.
        root->resolve_bases();
        root->resolve_links();
        app.add_theme_json(R"({"Dark": {"Publisher": "T", "Foreground": "#e3e3e3", "Primary": "#36393f", "Secondary": "#222222"}})");
        app.add_theme_json(R"({"Light": {"Publisher": "T", "Foreground": "#101010", "Primary": "#fafafa", "Tertiary": "#cccccc"}})");
        app.set_active_theme(app.themes.begin()->first);
        app.app_states = {"Desktop"};
    }

    WLayer* add(WLayer* parent, const std::string& name, const std::string& kind)
    {
        WLayer* l = layer(parent, name);
        if (!kind.empty())
            l->set_base_path("Tavrin/" + kind);
        // Structural edits pick from this list. Layers made with layer() directly, such as the
        // stock kinds, the Theme layer and the deep chain, stay out of it and are not renamed or
        // reordered by being picked.
        if (parent != app.layer_engine.root())
            layers.push_back(l);
        return l;
    }

    WAttribute* keep(WAttribute* a)
    {
        attributes.push_back(a);
        return a;
    }

    // App gets five children and a deeper container none to three. At depth 4 a count is still
    // drawn but the loop adds nothing, which ends the recursion. The index in the name keeps
    // siblings of one kind apart.
    void fill(WLayer* parent, std::mt19937& random, int depth)
    {
        const int count = depth == 0 ? 5 : static_cast<int>(random() % 4);
        for (int i = 0; i < count && depth < 4; ++i) {
            const char* kind = kinds[random() % std::size(kinds)];
            WLayer* l = add(parent, std::string(kind).substr(0, 2) + std::to_string(i), kind);
            decorate(l, random);
            // The extra layer uses the stock "Detail", which is not among kinds, and lands between
            // two ordinary siblings, so the tree also has children of another sort in the middle
            // of a parent.
            if (random() % 8 == 0)
                add(parent, "Hidden detail" + std::to_string(i), "Detail");
            if (std::string(kind) == "Box" || std::string(kind) == "Button")
                fill(l, random, depth + 1);
        }
    }

    void decorate(WLayer* l, std::mt19937& random)
    {
        // A Fill linked here is not put in attributes, so attribute edits leave it alone and it
        // changes with the theme, or when toggle_link breaks the link. A Fill with its own colour
        // is kept and can be edited.
        if (random() % 2)
            l->WObject::add_child(std::make_unique<WAttribute>("Fill"))->create_link("Theme/Primary");
        else
            keep(set(l, "Fill", std::string(colours[random() % std::size(colours)])));
        keep(set(l, "Text", std::string("text ") + std::to_string(random() % 5)));
        // State values are not kept in attributes themselves. The edit that changes them finds
        // them through states() of the kept attribute, so the base attribute has to be kept for
        // its states to be reachable.
        set_state(l, "Text", state_names[random() % std::size(state_names)], std::string("state text"));
        keep(set(l, "Font.Size", 10.0 + static_cast<double>(random() % 5)));
        set_state(l, "Font.Size", "Mobile", 20.0);
        // About one layer in four can vanish: Visible starts at 1 and a random state turns it to
        // 0, so toggling that state adds or removes a whole subtree.
        if (random() % 4 == 0) {
            keep(set(l, "Visible", 1.0));
            set_state(l, "Visible", state_names[random() % std::size(state_names)], 0.0);
        }
        if (random() % 6 == 0)
            keep(set(l, "Size.Height Viewport", 0.25));
        if (random() % 5 == 0)
            keep(set(l, "Intent", std::string("list:add:L0")));
        if (random() % 7 == 0)
            keep(set(l, "Bind", std::string(random() % 2 ? "ActiveThemeName" : "Field:title")));
        if (random() % 3 == 0) {
            WLayer* border = add(l, "Border", "");
            keep(set(border, "Thickness", 1.0));
            set_state(border, "Thickness", "Selected", 2.0);
            if (random() % 2)
                attribute(border, "Fill")->create_link("Theme/Tertiary");
        }
        if (random() % 3 == 0) {
            const ThemeLink& link = theme_links[random() % std::size(theme_links)];
            attribute(l, link.attribute)->create_link(std::string("Theme/") + link.key);
        }
    }

    // Deeper than a render tree may go: the levels past the limit are never built.
    void add_deep_chain(WLayer* parent)
    {
        WLayer* at = layer(parent, "Deep");
        at->set_base_path("Tavrin/Box");
        // App is level 1 and Deep level 2, so D0 is level 3 and D269 level 272. Every fiftieth
        // layer, from D49 to D249, is a Check Box, and every fortieth, from D0 to D240, has an
        // editable text, which puts edits at many depths.
        for (int i = 0; i < 270; ++i) {
            at = layer(at, "D" + std::to_string(i));
            at->set_base_path(i % 50 == 49 ? "Tavrin/Check Box" : "Tavrin/Box");
            if (i % 40 == 0)
                keep(set(at, "Text", std::string("deep")));
        }
    }

    // With bind_from_theme the rows take their Bind, and so their row states, from the theme.
    void add_list(WLayer* parent, const std::string& name, const std::string& list, bool bind_from_theme)
    {
        // The holder's own Bind is not kept, so attribute edits cannot cut it off from its list.
        // Its first child Row is the pattern for the entries and Line the separator between them.
        WLayer* holder = add(parent, name, "Box");
        set(holder, "Bind", "List:" + list);
        WLayer* row = add(holder, "Row", "Button");
        if (bind_from_theme)
            attribute(row, "Bind")->create_link("Theme/Tertiary");
        else
            keep(set(row, "Bind", std::string("State:Done:done; Opacity:badge")));
        keep(set(row, "Margins.Top", 2.0));
        // First, Last and Selected each give a margin different from the others and from the plain
        // 2, so a row that has the wrong state after an insert, erase or rotation shows up as a
        // different number in the style.
        set_state(row, "Margins.Top", "First", 8.0);
        set_state(row, "Margins.Top", "Last", 4.0);
        set_state(row, "Margins.Top", "Selected", 6.0);
        attribute(row, "Fill")->create_link("Theme/Primary");
        WLayer* title = add(row, "Title", "Text");
        keep(set(title, "Bind", std::string("Field:title")));
        set_state(title, "Font.Size", "Done", 12.0);
        attribute(title, "Text Color")->create_link("Theme/Foreground");
        WLayer* remove = add(row, "Remove", "Button");
        keep(set(remove, "Intent", std::string("list:remove")));
        WLayer* check = add(row, "Tick", "Check Box");
        set_state(check, "Fill", "Checked", std::string("#ff00ff00"));
        WLayer* photo = add(row, "Photo", "Image");
        set(photo, "Bind", std::string("Field:photo"));
        WLayer* separator = add(holder, "Line", "Box");
        keep(set(separator, "Visible", 1.0));
        // The Narrow state hides a separator. Toggled on a single path such as App/Rows/r5:sep it
        // hides just that one, which the row test below relies on.
        set_state(separator, "Visible", "Narrow", 0.0);
    }
};

// Paths of a tree, for edits aimed at real nodes.
void collect_paths(const RenderNode& node, std::vector<std::string>& out)
{
    out.push_back(node.path);
    for (const RenderNode& child : node.children)
        collect_paths(child, out);
}

// The two texts from a little before their first difference, to read a failure.
std::string around_difference(const std::string& a, const std::string& b)
{
    // The form with both end iterators is needed because the texts can differ in length. When one
    // is a prefix of the other, the difference is taken to be at the end of the shorter.
    const auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // A difference at 1000 shows characters 700 to 1299, and one at 100 starts from 0. The start
    // never passes the end of the shorter text, so neither substr throws.
    const std::size_t from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, at - a.begin() - 300));
    return "\n  fast:  " + a.substr(from, 600) + "\n  plain: " + b.substr(from, 600);
}

// The theme at place `which` of the app's themes, counted round.
auto& nth_theme(TApp& app, std::size_t which)
{
    // The themes must not be empty, as the remainder by 0 is undefined. With two themes, which = 5
    // gives the second.
    return *std::next(app.themes.begin(), static_cast<long>(which % app.themes.size()));
}

// A number, or a colour where the attribute holds text.
void set_number_or_colour(WAttribute* a, double number)
{
    // The attribute keeps the type it holds. For text the number becomes an index into the four
    // colours, so callers must pass 0 to 3; the edits here pass 0 to 2.
    if (std::holds_alternative<std::string>(a->value()))
        a->set_value(std::string(colours[static_cast<std::size_t>(number)]));
    else
        a->set_value(number);
}

std::vector<ListEntry> random_list(std::mt19937& random, std::size_t size)
{
    std::vector<ListEntry> entries;
    std::vector<int> ids;
    for (int i = 0; i < 40; ++i)
        ids.push_back(i);
    // Taking ids from the front of a shuffled 0 to 39 gives ordinary entries distinct ids in
    // random order, and so caps a list at 40. Repeats come from the odd ids, which can be drawn
    // twice or match an ordinary "e1".
    std::shuffle(ids.begin(), ids.end(), random);
    // Ids with "/" and "%", and repeats, which rows skip.
    const char* const odd_ids[] = {"dir:/a", "dir:%2Fa", "e1", "e1:sep"};
    // The odd id "e1:sep" has the same form as the path of the separator after row e1, so a row
    // and a separator can compete for one path.
    for (std::size_t i = 0; i < size && i < ids.size(); ++i) {
        const bool odd = random() % 6 == 0;
        ListEntry entry{odd ? odd_ids[random() % std::size(odd_ids)] : "e" + std::to_string(ids[i]), {}};
        // Fields are left out at random, a title from about one entry in four, so binds to a field
        // also meet entries that lack it.
        if (random() % 4)
            entry.fields["title"] = "Title " + std::to_string(random() % 3);
        entry.fields["done"] = random() % 2 ? "1" : "0";
        if (random() % 3 == 0)
            entry.fields["photo"] = "p.png";
        if (random() % 2)
            entry.fields["badge"] = "yes";
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Holds two models of one seed and puts every change into both: fast renders the usual way, plain
// is switched to the whole-tree path, and compare demands equal results. Random values are drawn
// once, outside the code that runs per model; a draw inside it would give the two models different
// edits.
class Driver {
public:
    // The factor and offset start the edits from another seed than the trees: seed 1 builds the
    // models from 1 and draws edits from 7920.
    explicit Driver(unsigned seed) : fast(seed), plain(seed), random(seed * 7919u + 1)
    {
        detail::set_plain_rendering(plain.app, true);
        const std::vector<ListEntry> first = random_list(random, 5);
        const std::vector<ListEntry> second = random_list(random, 3);
        both([&](TApp& app) {
            app.set_list("L0", first);
            app.set_list("L1", second);
            app.combo_options["App/Co0"] = {{"a", "A"}, {"b", "B"}};
        });
    }

    // Applies one random edit to both models.
    void edit()
    {
        std::vector<std::string> paths;
        // Paths come from the plain model, so the choice of edit does not depend on the rendering
        // under test. There is no previous tree before the first render; "App/Nowhere" keeps the
        // list from being empty and aims some edits at no node.
        if (plain.app.previous_tree)
            collect_paths(*plain.app.previous_tree, paths);
        paths.push_back("App/Nowhere");
        // Places with states that are not in the tree now, such as a separator the states hide.
        for (const auto& entry : plain.app.path_states)
            paths.push_back(entry.first);
        const std::string path = paths[random() % paths.size()];
        const std::string state = state_names[random() % std::size(state_names)];
        const std::string text = "t" + std::to_string(random() % 3);
        const bool erase = random() % 3 == 0;
        // Takes a pointer to one of TApp's override tables, so one lambda serves tables of text
        // and of numbers. Erasing a path that is absent changes nothing, which gives renders with
        // no work to do.
        auto set_or_erase = [&](auto member, auto value) {
            both([&](TApp& app) {
                if (erase)
                    (app.*member).erase(path);
                else
                    (app.*member)[path] = value;
            });
        };
        // Table edits and theme edits, which renders follow part by part, come up more often.
        constexpr unsigned table_edits[] = {0, 2, 3, 6, 7, 8, 9, 11, 12, 18, 0, 9, 7, 2, 13, 21, 22};
        // pick is drawn from 49 values: 32 cases plus the 17 repeats in table_edits. A pick of 42
        // becomes table_edits[10], which is 0, so case 0 comes up for 0, 32 and 42. Number 25 has
        // no case and falls to the default. A new case means raising this count.
        constexpr unsigned cases = 32;
        unsigned pick = random() % (cases + std::size(table_edits));
        if (pick >= cases)
            pick = table_edits[pick - cases];
        switch (pick) {
        case 0:
            both([&](TApp& app) { app.toggle_state(path, state); });
            break;
        case 1:
            both([&](TApp& app) {
                // erase returns how many elements it removed, so 0 means the state was off and it
                // is switched on. This makes a toggle of an app-wide state.
                if (!app.app_states.erase(state))
                    app.app_states.insert(state);
            });
            break;
        case 2:
            set_or_erase(&TApp::text_overrides, text);
            break;
        case 3:
            set_or_erase(&TApp::media_overrides, text + ".png");
            break;
        case 4:
            set_or_erase(&TApp::href_overrides, "https://" + text);
            break;
        case 5:
            set_or_erase(&TApp::qr_overrides, text);
            break;
        case 6:
            set_or_erase(&TApp::height_overrides, static_cast<double>(random() % 50));
            break;
        case 7:
            both([&](TApp& app) {
                if (!app.hidden_paths.erase(path))
                    app.hidden_paths.insert(path);
            });
            break;
        case 8: {
            const std::string list = random() % 2 ? "L0" : "L1";
            const std::size_t size = random() % 12;
            // One generator is seeded here and copied for each model, so both build the same list.
            // Sharing it without the copy would give the second model other entries. Sizes run
            // from 0 to 11, so a list can also become empty.
            std::mt19937 shared(random());
            both([&](TApp& app) {
                std::mt19937 copy = shared;
                app.set_list(list, random_list(copy, size));
            });
            break;
        }
        case 9: {
            const std::string list = random() % 2 ? "L0" : "L1";
            const unsigned pick = random();
            const unsigned how = random() % 5;
            both([&](TApp& app) {
                // The entries are changed in place, without set_list. The subscript also creates
                // an empty list where one had been erased, so even the early return can leave a
                // new table entry.
                auto& entries = app.lists[list];
                if (entries.empty())
                    return;
                const std::size_t at = pick % entries.size();
                switch (how) {
                // The id has seven possible values, so repeated inserts can put two entries with
                // one id in a list.
                case 0: entries.insert(entries.begin(), ListEntry{"new" + std::to_string(pick % 7), {{"title", "N"}}}); break;
                case 1: entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at)); break;
                case 2: std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(at), entries.end()); break;
                case 3: entries[at].id += "r"; break;
                // A missing "done" reads as an empty text, not "1", so the first flip sets it to
                // "1". That is the case for an entry just inserted as "new3".
                default: entries[at].fields["done"] = entries[at].fields["done"] == "1" ? "0" : "1"; break;
                }
            });
            break;
        }
        case 10:
            both([&](TApp& app) {
                // emplace adds the one-entry list only where L1 is absent. A list that is already
                // there stays as it is.
                if (erase)
                    app.lists.erase("L1");
                else
                    app.lists.emplace("L1", std::vector<ListEntry>{{"solo", {{"title", "S"}}}});
            });
            break;
        case 11:
            both([&](TApp& app) {
                if (erase)
                    app.combo_options.erase(path);
                else
                    app.combo_options[path] = {{"a", "A"}, {text, "T"}};
                // The value is set on the erase branch too, so a combo box can have a value
                // without options.
                app.combo_values[path] = text;
            });
            break;
        case 12:
            both([&](TApp& app) {
                // The text goes into the stored values and the pending queue together, so the
                // render finds both changed for the same path.
                app.editor_values[path] = text;
                app.pending_editor_values.emplace_back(path, text);
            });
            break;
        case 13: {
            const std::size_t which = random() % 2;
            both([&](TApp& app) { app.set_active_theme(nth_theme(app, which).first); });
            break;
        }
        case 14: {
            const double width = static_cast<double>(300 + random() % 900);
            both([&](TApp& app) { app.set_viewport_width(width); });
            break;
        }
        case 15: {
            const double height = static_cast<double>(400 + random() % 400);
            both([&](TApp& app) { app.set_viewport_height(height); });
            break;
        }
        case 16: {
            // The size of fast's list stands for both models, which hold equally long lists.
            const std::size_t which = random() % fast.attributes.size();
            const double number = static_cast<double>(random() % 3);
            edit_attribute(which, number);
            break;
        }
        case 17: {
            const std::size_t which = random() % fast.layers.size();
            const unsigned how = random() % 6;
            edit_layer(which, how);
            break;
        }
        case 18:
            both([&](TApp& app) { app.dispatch(path, "click"); });
            break;
        case 19: {
            const std::string id = text;
            both([&](TApp& app) {
                app.add_theme_json(R"({")" + id + R"(": {"Primary": "#123456"}})");
            });
            break;
        }
        case 20:
            both([&](TApp& app) { app.mobile_font_scale = app.mobile_font_scale == 1.25 ? 1.5 : 1.25; });
            break;
        case 21: {
            // A theme loaded again with other values or other keys, the active one too; then maybe switched to.
            const std::string json = random_theme_json();
            const bool activate = random() % 2;
            // add_theme_json returns the id it loaded, so the switch goes to the theme just read,
            // whichever name the random JSON carried.
            both([&](TApp& app) {
                const std::string id = app.add_theme_json(json);
                if (activate)
                    app.set_active_theme(id);
            });
            break;
        }
        case 22: {
            // The "Theme" layer edited through the object model, as a theme switch does.
            const auto& keys = TTheme::canonical_defaults();
            const std::string key = keys[random() % keys.size()].first;
            const Wendra::WValue value = theme_value(random());
            both([&](TApp& app) {
                if (WAttribute* a = app.layer_engine.find_layer("Theme")->find_attribute(key))
                    a->set_value(value);
            });
            break;
        }
        case 23: {
            const unsigned which = random();
            both([&](TApp& app) { app.remove_theme(nth_theme(app, which).first); });
            break;
        }
        case 24:
            // A whole build between renders, which uses the memoised styles too.
            both([&](TApp& app) { (void)app.render_tree_json(); });
            break;
        case 26: {
            const auto& keys = TTheme::canonical_defaults();
            const std::string key = keys[random() % keys.size()].first;
            const Wendra::WValue value = theme_value(random());
            const unsigned which = random();
            // The value is written straight into a stored theme, which may be the active one,
            // without loading it again or switching to it.
            both([&](TApp& app) { nth_theme(app, which).second.values[key] = value; });
            break;
        }
        case 27: {
            const unsigned which = random();
            // This sets the name alone and does not go through set_active_theme, so the name can
            // change while this edit leaves the Theme layer's values untouched.
            both([&](TApp& app) { app.active_theme = nth_theme(app, which).first; });
            break;
        }
        case 28: {
            const std::size_t which = random();
            const double number = static_cast<double>(random() % 3);
            // The state attributes are gathered afresh for each model, since the objects differ.
            // The same index reaches matching states because both models list their attributes in
            // one order.
            for (Model* model : {&fast, &plain}) {
                std::vector<WAttribute*> states;
                for (WAttribute* a : model->attributes)
                    for (const auto& [k, st] : a->states(false))
                        states.push_back(st);
                if (!states.empty())
                    set_number_or_colour(states[which % states.size()], number);
            }
            break;
        }
        case 29:
            both([&](TApp& app) {
                // The first entry in the container's order is dropped after the bogus one goes in,
                // so either a real button is lost or the bogus entry itself goes again.
                app.theme_buttons[path] = "bogus";
                if (!app.theme_buttons.empty())
                    app.theme_buttons.erase(app.theme_buttons.begin());
            });
            break;
        case 30: {
            const double number = static_cast<double>(random() % 4);
            const char* kind = kinds[random() % std::size(kinds)];
            both([&](TApp& app) {
                // One edit on a stock layer can affect every generated layer of that kind, unlike
                // the edits aimed at one path or one attribute.
                WLayer* base = app.layer_engine.find_layer(std::string("Tavrin/") + kind);
                if (WAttribute* a = base ? base->find_attribute("Padding.Left") : nullptr)
                    a->set_value(number);
            });
            break;
        }
        case 31: {
            const std::string list = random() % 2 ? "L0" : "L1";
            both([&](TApp& app) {
                auto it = app.lists.find(list);
                // The list is replaced by an equal copy in new storage. The contents are the same,
                // so a check by address sees a change where a check by value sees none.
                if (it != app.lists.end())
                    app.lists[list] = std::vector<ListEntry>(it->second);
            });
            break;
        }
        default:
            // Callers may edit the per-render tables; the next render makes them again.
            both([&](TApp& app) {
                app.checkbox_paths.insert(path);
                app.list_actions.erase(path);
            });
            break;
        }
    }

    // Renders both; true when everything agrees.
    void compare(int step)
    {
        // The patches are taken first because each render moves the previous tree on. The tables
        // are checked next, since the whole build behind render_tree_json makes them again. A
        // failed ASSERT leaves just this function, so callers must test HasFatalFailure before the
        // next edit.
        const std::string fast_patches = fast.app.render_patches_json();
        const std::string plain_patches = plain.app.render_patches_json();
        ASSERT_EQ(fast_patches, plain_patches) << "step " << step << ", first difference: " << around_difference(fast_patches, plain_patches);
        ASSERT_EQ(fast.app.theme_buttons, plain.app.theme_buttons) << "step " << step;
        ASSERT_EQ(fast.app.checkbox_paths, plain.app.checkbox_paths) << "step " << step;
        ASSERT_EQ(fast.app.uses_viewport_heights, plain.app.uses_viewport_heights) << "step " << step;
        ASSERT_EQ(list_actions_text(fast.app), list_actions_text(plain.app)) << "step " << step;
        if (step % 5 == 0) {
            ASSERT_EQ(fast.app.render_tree_json(), plain.app.render_tree_json()) << "step " << step;
            // The tree the next render diffs against, which the fast path keeps up to date in place.
            ASSERT_EQ(fast.app.previous_tree != nullptr, plain.app.previous_tree != nullptr) << "step " << step;
            if (fast.app.previous_tree) {
                ASSERT_EQ(render_tree_to_json(*fast.app.previous_tree), render_tree_to_json(*plain.app.previous_tree))
                    << "step " << step;
            }
        }
    }

    detail::RenderCounts counts() const { return detail::render_counts(fast.app); }

    void both(const std::function<void(TApp&)>& change)
    {
        // The change runs twice, first on fast and then on plain, so it must not draw random
        // numbers or alter what it captured; the second run would then do something else.
        change(fast.app);
        change(plain.app);
    }

private:
    // A theme file of one of a few names, with some of the keys the "Theme" layer takes.
    std::string random_theme_json()
    {
        std::string body = "\"Publisher\": \"T\"";
        for (const auto& [key, unused] : TTheme::canonical_defaults()) {
            // About a third of the keys are left out, so loading a known id again can drop keys it
            // had before as well as change their values.
            if (random() % 3 == 0)
                continue;
            body += ", \"" + key + "\": " + theme_value_json(random());
        }
        return std::string("{\"") + theme_names[random() % std::size(theme_names)] + "\": {" + body + "}}";
    }

    void edit_attribute(std::size_t which, double number)
    {
        for (Model* model : {&fast, &plain})
            set_number_or_colour(model->attributes[which], number);
    }

    void edit_layer(std::size_t which, unsigned how)
    {
        // After each change the bases are resolved again for the whole tree, which a new "Added"
        // layer needs to take on its Text base. Several branches touch more than the picked layer:
        // reversing, for one, reorders all children of its parent.
        for (Model* model : {&fast, &plain}) {
            WLayer* l = model->layers[which];
            if (how == 0)
                set(l, "Layout.Spacing", 4.0);
            else if (how == 1)
                l->set_object_name(l->object_name() + "x");
            else if (how == 2)
                layer(l, "Added " + std::to_string(added_))->set_base_path("Tavrin/Text");
            else if (how == 3)
                reverse_children(l->WObject::parent());
            else if (how == 4)
                toggle_link(l);
            else
                destroy_added(l);
            model->app.layer_engine.root()->resolve_bases();
        }
        // Raised once per call, after both models are done, so a layer added to each has the same
        // name, and later ones get a new number.
        ++added_;
    }

    static void reverse_children(Wendra::WObject* parent)
    {
        std::vector<Wendra::WObject*> order;
        // The list holds raw pointers while the parent keeps ownership through its own smart
        // pointers. All children go in, attributes included, and a second reversal brings back the
        // old order.
        for (const auto& child : parent->children())
            order.push_back(child.get());
        std::reverse(order.begin(), order.end());
        parent->reorder_children(order);
    }

    // The layer's fill follows the theme, or stops following it.
    static void toggle_link(WLayer* l)
    {
        WAttribute* fill = l->find_attribute("Fill");
        if (!fill)
            return;
        if (fill->link())
            fill->break_link(true);
        else
            fill->create_link("Theme/Primary");
        // Resolving this one attribute is enough after either branch, as no other link was
        // changed. A layer without a Fill returns earlier and stays as it is.
        fill->resolve_links();
    }

    // Layers the driver added are in no list, so destroying one leaves nothing dangling.
    static void destroy_added(WLayer* l)
    {
        for (WLayer* child : l->children()) {
            if (child->object_name().starts_with("Added ")) {
                l->WObject::destroy_child(child);
                // Returning at once matters, because the loop would otherwise go on over children
                // after one of them was destroyed. A call thus removes one added layer at most.
                return;
            }
        }
    }

    static std::string list_actions_text(const TApp& app)
    {
        std::string out;
        // Each action becomes one line of path, list, id and action, which lets ASSERT_EQ compare
        // the tables as text and print them when they differ.
        for (const auto& [path, action] : app.list_actions)
            out += path + "|" + action.list + "|" + action.id + "|" + action.action + "\n";
        return out;
    }

    Model fast;
    Model plain;
    std::mt19937 random;
    int added_ = 0;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int default_steps = 15;  // the sanitizer build is many times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an inner #if because a preprocessor without __has_feature could not
// parse the call if it shared a condition with the defined() check.
constexpr int default_steps = 15;
#else
constexpr int default_steps = 300;
#endif
#else
constexpr int default_steps = 300;
#endif

int steps_per_seed()
{
    const char* text = std::getenv("TAVRIN_DIFF_STEPS");
    // atoi gives 0 for text that is no number, so "abc" and "-5" both end up as 1 step, not as a
    // run that tests nothing.
    return text ? std::max(1, std::atoi(text)) : default_steps;
}

TEST(RenderIncremental, RandomEditsGiveThePlainPatchesAndTrees)
{
    const int steps = steps_per_seed();
    unsigned long partial = 0;
    unsigned long whole = 0;
    // Long local runs can start from other seeds.
    const char* seed_text = std::getenv("TAVRIN_DIFF_SEED");
    const unsigned first_seed = seed_text ? static_cast<unsigned>(std::max(1, std::atoi(seed_text))) : 1;
    for (unsigned seed = first_seed; seed <= first_seed + 5; ++seed) {
        Driver driver(seed);
        // The first render comes before any edit, so the edits that follow have a previous tree to
        // take paths from and to be compared against.
        driver.compare(0);
        if (::testing::Test::HasFatalFailure())
            return;
        for (int step = 1; step <= steps; ++step) {
            // Every third step makes two edits before one render, so changes also have to combine.
            // With 300 steps that is 400 edits for a seed.
            const int edits = step % 3 == 0 ? 2 : 1;
            for (int i = 0; i < edits; ++i)
                driver.edit();
            driver.compare(step);
            if (::testing::Test::HasFatalFailure()) {
                // The message from compare names the step but not the seed. Both are needed to
                // repeat a run, as the seed fixes the trees and the edits.
                ADD_FAILURE() << "seed " << seed;
                return;
            }
        }
        partial += driver.counts().partial;
        whole += driver.counts().whole;
    }
    // The comparison means something only when most renders took the short way.
    EXPECT_GT(partial, whole);
    std::printf("compared %lu renders: %lu kept the last tree, %lu built it whole\n", partial + whole, partial,
                whole);
}

// Clicks and state changes on single rows of a long list that stays as it is: the rows a
// change reaches are updated where they stand, and separators hide and show again.
TEST(RenderIncremental, RowsOfAnUnchangedListFollowTheirStates)
{
    Driver driver(3);
    std::vector<ListEntry> rows;
    // Entry i is done when i divides by 4, so r0, r4 and so on start with the Done state. The ids
    // are plain, which lets the steps name rows directly.
    for (int i = 0; i < 40; ++i)
        rows.push_back({"r" + std::to_string(i), {{"title", "T" + std::to_string(i)}, {"done", i % 4 ? "0" : "1"}}});
    driver.both([&](TApp& app) { app.set_list("L0", rows); });
    driver.compare(0);
    auto toggle = [](const char* path, const char* state) {
        // The lambda copies the two pointers, not the texts. That holds because every caller
        // passes string literals, which outlive the steps.
        return [=](TApp& app) { app.toggle_state(path, state); };
    };
    // The steps run in order on one driver and build on each other: r7:sep, hidden in the third,
    // is still hidden until a later step toggles it back.
    const std::function<void(TApp&)> steps[] = {
        toggle("App/Rows/r5", "Selected"),
        toggle("App/Rows/r5:sep", "Narrow"),  // hides that separator
        toggle("App/Rows/r7:sep", "Narrow"),
        toggle("App/Rows/r5:sep", "Narrow"),  // shows it again
        [](TApp& app) {
            // Three changes fall into one render, two of them on neighbouring separators, so
            // removals close together have to keep their places right.
            app.toggle_state("App/Rows/r0:sep", "Narrow");
            app.toggle_state("App/Rows/r1:sep", "Narrow");
            app.toggle_state("App/Rows/r38", "Checked");
        },
        toggle("App/Rows/r39:sep", "Narrow"),  // the last row has no separator
        toggle("App/Rows/r39", "Selected"),
        [](TApp& app) { app.text_overrides["App/Rows/r30/Title"] = "x"; },
        [](TApp& app) { app.hidden_paths.insert("App/Rows/r12/Remove"); },
        [](TApp& app) { app.lists["L0"][20].fields["done"] = "1"; },  // a changed list takes the full walk
        toggle("App/Rows/r21", "Selected"),
        [](TApp& app) {
            app.toggle_state("App/Rows/r0:sep", "Narrow");
            app.toggle_state("App/Rows/r7:sep", "Narrow");
            app.text_overrides.erase("App/Rows/r30/Title");
        },
        toggle("App/Rows/r12/Tick", "Checked"),
        toggle("App/Rows/nowhere", "Selected"),
    };
    int step = 1;
    for (const auto& change : steps) {
        driver.both(change);
        driver.compare(step * 5);  // every step compares the trees too
        if (::testing::Test::HasFatalFailure())
            return;
        ++step;
    }
    // The first render accounts for the single whole build. All later steps, the changed list
    // entry among them, must keep the last tree.
    EXPECT_EQ(driver.counts().whole, 1u);
}

// A small tree whose styles read the theme in every way a switch can change a node:
// colours, a text, visibility, row states and a Bind that makes the node a list.
void build_theme_tree(TApp& app)
{
    WLayer* root = app.layer_engine.root();
    WLayer* stock = layer(root, "Tavrin");
    for (const char* kind : kinds)
        layer(stock, kind);
    WLayer* theme = layer(root, "Theme");
    for (const auto& [key, value] : TTheme::canonical_defaults())
        set(theme, key, value);
    WLayer* top = layer(root, "App");
    app.root_layer = "App";
    auto add = [](WLayer* parent, const std::string& name, const std::string& kind) {
        WLayer* l = layer(parent, name);
        l->set_base_path("Tavrin/" + kind);
        return l;
    };
    auto follow = [](WLayer* l, const std::string& name, const std::string& key) {
        attribute(l, name)->create_link("Theme/" + key);
    };
    WLayer* card = add(top, "Card", "Box");
    follow(card, "Fill", "Primary");
    WLayer* label = add(card, "Label", "Text");
    follow(label, "Text Color", "Foreground");
    set(label, "Bind", std::string("ActiveThemeName"));
    // Still and its Inner have no link to the theme, so they stand for the part of the tree a
    // theme switch has no reason to touch.
    WLayer* still = add(top, "Still", "Box");
    set(still, "Fill", std::string("#ff000000"));
    set(add(still, "Inner", "Text"), "Text", std::string("inner"));
    follow(add(top, "Maybe", "Box"), "Visible", "Gradient.End");
    add(top, "Doc", "Markdown");
    WLayer* rows = add(top, "Rows", "Box");
    set(rows, "Bind", std::string("List:L"));
    WLayer* row = add(rows, "Row", "Button");
    // With "State:Done:done" as Tertiary the rows take their states from the done field, which is
    // "1" for a and c and "0" for b. Title's second font size makes that visible; with a colour as
    // Tertiary the bind means nothing.
    follow(row, "Bind", "Tertiary");
    WLayer* title = add(row, "Title", "Text");
    set(title, "Font.Size", 14.0);
    set_state(title, "Font.Size", "Done", 12.0);
    WLayer* shape = add(top, "Shape", "Box");
    // Shape is a plain box or a list depending on Secondary: "List:L" turns its child Part into
    // the pattern for rows, so a switch changes the number of nodes and not just a style.
    follow(shape, "Bind", "Secondary");
    set(add(shape, "Part", "Text"), "Text", std::string("part"));
    follow(add(top, "Act", "Button"), "Intent", "Gradient.Start Color");
    follow(add(top, "Tall", "Box"), "Size.Height Viewport", "Gradient.Start");
    root->resolve_bases();
    root->resolve_links();
    app.lists["L"] = {{"a", {{"done", "1"}}}, {"b", {{"done", "0"}}}, {"c", {{"done", "1"}}}};
    app.app_states = {"Desktop"};
    app.viewport_height = 600;
}

struct ThemePair {
    const char* what;
    // Each body is a bare JSON object; the test wraps it under the name "A" or "B" to form a theme
    // file.
    const char* first;   // theme body of "A"
    const char* second;  // theme body of "B"
};

TEST(RenderIncremental, ThemeSwitchesGiveThePlainPatches)
{
    const ThemePair pairs[] = {
        {"one colour differs", R"({"Primary": "#ff111111", "Foreground": "#ff222222"})",
         R"({"Primary": "#ff333333", "Foreground": "#ff222222"})"},
        {"a key only one theme has", R"({"Primary": "#ff111111", "Tertiary": "#ff444444"})",
         R"({"Primary": "#ff111111"})"},
        {"alike but for the name", R"({"Secondary": "#ff555555"})", R"({"Secondary": "#ff555555"})"},
        {"visibility from the theme", R"({"Gradient.End": 1})", R"({"Gradient.End": 0})"},
        {"row states from the theme", R"({"Tertiary": "State:Done:done"})", R"({"Tertiary": "#ff666666"})"},
        {"a bind that makes a list", R"({"Secondary": "List:L"})", R"({"Secondary": "#ff777777"})"},
        {"a list action from the theme", R"({"Gradient.Start Color": "list:clear:L"})",
         R"({"Gradient.Start Color": "#ff777777"})"},
        {"a viewport height from the theme", R"({"Gradient.Start": 0.5})", R"({"Gradient.Start": 0})"},
    };
    for (const ThemePair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        TApp fast;
        TApp plain;
        // Plain rendering is switched on before the first render, so this app never takes the
        // incremental path. Both apps are new for each pair, so the count of whole builds checked
        // at the end starts from zero.
        detail::set_plain_rendering(plain, true);
        for (TApp* app : {&fast, &plain}) {
            build_theme_tree(*app);
            app->add_theme_json(std::string(R"({"A": )") + pair.first + "}");
            app->add_theme_json(std::string(R"({"B": )") + pair.second + "}");
            app->set_active_theme("A");
        }
        // The order matters. The direct edit leaves the layer's Primary unlike the stored theme A,
        // and the next switch must replace it. The last step loads B again while it is active,
        // with Primary alone, so the other keys of its earlier body are no longer given.
        const std::vector<std::function<void(TApp&)>> steps = {
            [](TApp& app) { app.set_active_theme("B"); },
            [](TApp& app) { app.set_active_theme("A"); },
            // The "Theme" layer edited directly, as a theme switch does it.
            [](TApp& app) { app.layer_engine.find_layer("Theme")->find_attribute("Primary")->set_value("#ff888888"); },
            [](TApp& app) { app.set_active_theme("B"); },
            [](TApp& app) { app.add_theme_json(R"({"B": {"Primary": "#ff999999"}})"); },
        };
        // This first render builds the tree under theme A. Without it the first switch would have
        // no earlier tree to be compared with.
        ASSERT_EQ(fast.render_patches_json(), plain.render_patches_json());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            steps[i](fast);
            steps[i](plain);
            ASSERT_EQ(fast.render_patches_json(), plain.render_patches_json()) << "step " << i;
            // The render's own tables, before a whole build for the tree JSON makes them again.
            ASSERT_EQ(fast.list_actions.size(), plain.list_actions.size()) << "step " << i;
            ASSERT_EQ(fast.uses_viewport_heights, plain.uses_viewport_heights) << "step " << i;
            ASSERT_EQ(fast.render_tree_json(), plain.render_tree_json()) << "step " << i;
        }
        // Only the first render built the tree whole; the switches kept it.
        EXPECT_EQ(detail::render_counts(fast).whole, 1u);
    }
}

} // namespace
} // namespace Tavrin::testing
