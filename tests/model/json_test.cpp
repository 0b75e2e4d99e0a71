/*
 * Checks the JSON text made from render nodes and patches: key order, number form, escaping, and
 * which keys go with which kind. Small trees built by hand go through render_tree_to_json or
 * patches_to_json, and the result is compared with an expected text, searched for parts of it, or
 * parsed where only some values matter. Expected texts are put together from default_style, so a
 * new or renamed style key has to be entered there before the exact comparisons can pass.
 */
#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/tpatch.h"
#include "json_expect.h"
#include "qr_known_symbol.h"

using namespace Tavrin;

namespace {

using json_expect::default_style;

// Fields not set here keep their defaults, which is why the style of a leaf is expected to equal
// default_style.
RenderNode leaf(NodeKind kind, const std::string& path, const std::string& name, const std::string& text = {})
{
    RenderNode n;
    n.kind = kind;
    n.name = name;
    n.path = path;
    n.text = text;
    return n;
}

// The extra text lands between the path and the style, so it must bring its own trailing comma, as
// in "text":"hi", for a text node.
std::string leaf_json(const std::string& type, const std::string& name, const std::string& path,
                      const std::string& extra = {})
{
    return R"({"type":")" + type + R"(","name":")" + name + R"(","path":")" + path + R"(",)" + extra +
           R"("style":)" + default_style + R"(,"children":[]})";
}

}  // namespace

TEST(Json, DefaultLeafIsWrittenExactly)
{
    EXPECT_EQ(render_tree_to_json(leaf(NodeKind::Box, "App", "App")), leaf_json("box", "App", "App"));
    // This guards the expected text itself: it has to parse and hold 52 keys, or the exact
    // comparisons would rest on a broken sample.
    const auto parsed = nlohmann::ordered_json::parse(default_style);
    EXPECT_EQ(parsed.size(), 52u);
}

TEST(Json, TextKeyOnlyWhenThereIsText)
{
    EXPECT_EQ(render_tree_to_json(leaf(NodeKind::Text, "A/t", "t", "hi")),
              leaf_json("text", "t", "A/t", R"("text":"hi",)"));
    // With an empty text the key is left out altogether, not written as an empty string.
    EXPECT_EQ(render_tree_to_json(leaf(NodeKind::Text, "A/t", "t")), leaf_json("text", "t", "A/t"));
}

TEST(Json, KindNames)
{
    // The loop below demands that no QR or combo box keys appear, so the kinds that carry them
    // cannot be listed here. Numbers outside the named kinds, such as -1 and 99, come out as
    // "button".
    const std::vector<std::pair<int, std::string>> kinds = {
        {0, "box"},     {1, "text"},      {2, "button"}, {3, "icon"},  {4, "editor"},  {5, "image"},
        {6, "video"},   {7, "markdown"},  {9, "checkbox"}, {10, "link"}, {11, "host"}, {12, "scanner"},
        {14, "button"}, {-1, "button"},   {99, "button"},
    };
    for (const auto& [value, name] : kinds) {
        const auto json = nlohmann::json::parse(render_tree_to_json(leaf(static_cast<NodeKind>(value), "p", "p")));
        EXPECT_EQ(json["type"], name) << value;
        EXPECT_FALSE(json.contains("qrSize")) << value;
        EXPECT_FALSE(json.contains("comboOptions")) << value;
    }
}

TEST(Json, StyleValuesAndTypes)
{
    RenderNode n = leaf(NodeKind::Box, "p", "p");
    n.style.fill = "0:#ff0000ff,1:#0000ffff";
    n.style.fill_is_gradient = true;
    n.style.font_size = 12.5;
    // Whole numbers keep a decimal point in the output: 100 becomes 100.0 and an opacity of 0
    // becomes 0.0.
    n.style.width = 100;
    n.style.opacity = 0;
    n.style.collapsed = true;
    n.style.read_only = true;  // compared, but never written
    n.style.font_family = "Serif";
    const std::string json = render_tree_to_json(n);
    for (const char* part : {R"("fill":"0:#ff0000ff,1:#0000ffff","fillIsGradient":true,)", R"("fontSize":12.5,)",
                             R"("width":100.0,)", R"("opacity":0.0,"collapsed":true,)"})
        EXPECT_NE(json.find(part), std::string::npos) << part;
    EXPECT_EQ(json.find("Serif"), std::string::npos);
    EXPECT_EQ(json.find("readOnly"), std::string::npos);
}

// The toolkit sets the process locale from the environment; a comma decimal point must not
// reach the JSON, where it would split one number into two values.
TEST(Json, NumbersIgnoreTheProcessLocale)
{
    // With a null argument setlocale only reports the current locale. The name is copied because a
    // later setlocale call may overwrite the returned string.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    // The C++ global locale is separate from the C one. Its constructor throws runtime_error for
    // an unknown name, and then saved_global still holds the unchanged global locale, so restoring
    // it below does no harm.
    std::locale saved_global;
    try {
        saved_global = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
    }
    RenderNode n = leaf(NodeKind::Box, "p", "p");
    n.style.font_size = 12.5;
    // A million, and the index 1234 in the patch, are long enough to show digit grouping, which
    // this locale writes with dots.
    n.style.width = 1000000;
    n.style.opacity = 0.25;
    const std::string json = render_tree_to_json(n);
    const std::string patches = patches_to_json({{PatchOp::Insert, "p", "", 1234, n}});
    // Both locales go back before any expectation runs. The C locale comes last because setting a
    // named C++ global locale also changes the C one.
    std::locale::global(saved_global);
    std::setlocale(LC_ALL, saved.c_str());
    for (const char* part : {R"("fontSize":12.5,)", R"("width":1000000.0,)", R"("opacity":0.25,)"})
        EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
    EXPECT_EQ(patches.rfind(R"([{"op":"insert","parentPath":"","index":1234,"node":)", 0), 0u) << patches;
}

TEST(Json, QrNodesCarryTheirSymbol)
{
    RenderNode qr = leaf(NodeKind::Qr, "A/q", "q");
    qr.style.qr_data = known_qr_text;
    const std::string style = json_expect::style({{"qrData", "\"" + std::string(known_qr_text) + "\""}});
    // The symbol keys stand between the style and the children.
    EXPECT_EQ(render_tree_to_json(qr), R"({"type":"qr","name":"q","path":"A/q","style":)" + style +
                                           R"(,"qrSize":21,"qrModules":")" + known_qr_modules +
                                           R"(","children":[]})");

    // Neither an empty text nor 3000 bytes gives a symbol, yet both keys stay in the node, with
    // the integer 0 and an empty string.
    for (const std::string& data : {std::string(), std::string(3000, 'x')}) {
        qr.style.qr_data = data;
        const auto json = nlohmann::ordered_json::parse(render_tree_to_json(qr));
        EXPECT_EQ(json["qrSize"], 0);
        EXPECT_TRUE(json["qrSize"].is_number_integer());
        EXPECT_EQ(json["qrModules"], "");
    }
}

TEST(Json, ComboBoxesCarryOptionsAndSelection)
{
    RenderNode combo = leaf(NodeKind::ComboBox, "A/c", "c");
    combo.combo_options = {{"a", "Alpha"}, {"b", "Beta"}};
    combo.combo_selected = "b";
    EXPECT_EQ(render_tree_to_json(combo),
              R"({"type":"combobox","name":"c","path":"A/c","style":)" + default_style +
                  R"(,"comboOptions":[{"id":"a","label":"Alpha"},{"id":"b","label":"Beta"}],"comboSelected":"b",)"
                  R"("children":[]})");
    combo.combo_options.clear();
    combo.combo_selected.clear();
    const auto json = nlohmann::ordered_json::parse(render_tree_to_json(combo));
    EXPECT_TRUE(json["comboOptions"].is_array());
    EXPECT_TRUE(json["comboOptions"].empty());
    EXPECT_EQ(json["comboSelected"], "");
}

TEST(Json, ChildrenInOrder)
{
    RenderNode root = leaf(NodeKind::Box, "A", "A");
    root.children = {leaf(NodeKind::Text, "A/b", "b", "1"), leaf(NodeKind::Text, "A/a", "a", "2")};
    root.children[0].children = {leaf(NodeKind::Icon, "A/b/i", "i")};
    // An ordered_json keeps keys as they were written; a plain json object would sort them and
    // make the key order check below meaningless.
    const auto json = nlohmann::ordered_json::parse(render_tree_to_json(root));
    ASSERT_EQ(json["children"].size(), 2u);
    EXPECT_EQ(json["children"][0]["path"], "A/b");
    EXPECT_EQ(json["children"][1]["path"], "A/a");
    EXPECT_EQ(json["children"][0]["children"][0]["type"], "icon");
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "name", "path", "style", "children"}));
}

TEST(Json, EveryPatchKindWithItsKeys)
{
    RenderNode child = leaf(NodeKind::Text, "A/t", "t", "x");
    RenderNode parent = leaf(NodeKind::Box, "A/b", "b");
    parent.children = {child};
    RenderNode edited;
    edited.text = "typed \"text\"";
    // Every patch has the same fields, but only those its kind needs are written. An insert has
    // its path only inside the node, a replace has no index, and an editor value uses nothing of
    // the node but its text.
    const std::vector<Patch> patches = {
        {PatchOp::Insert, "A/b", "A", 3, parent},
        {PatchOp::Remove, "A/old", {}, 0, {}},
        {PatchOp::Update, "A/t", {}, 0, child},
        {PatchOp::Replace, "A/b", "A", 0, parent},
        {PatchOp::EditorValue, "A/e", {}, 0, edited},
    };
    const std::string parent_json =
        R"({"type":"box","name":"b","path":"A/b","style":)" + default_style + R"(,"children":[)" +
        leaf_json("text", "t", "A/t", R"("text":"x",)") + "]}";
    EXPECT_EQ(patches_to_json(patches),
              "[" R"({"op":"insert","parentPath":"A","index":3,"node":)" + parent_json + "}," +
                  R"({"op":"remove","path":"A/old"},)" + R"({"op":"update","path":"A/t","node":)" +
                  leaf_json("text", "t", "A/t", R"("text":"x",)") + "}," +
                  R"({"op":"replace","path":"A/b","parentPath":"A","node":)" + parent_json + "}," +
                  R"({"op":"editorvalue","path":"A/e","text":"typed \"text\""})" + "]");
    EXPECT_EQ(patches_to_json({}), "[]");
}

TEST(Json, TextIsWrittenAsUtf8AndEscaped)
{
    const std::string json = render_tree_to_json(leaf(NodeKind::Text, "A/t", "Grüße", "line\n\ttab \\ \"q\" \x01"));
    EXPECT_NE(json.find(R"("name":"Grüße")"), std::string::npos);
    EXPECT_NE(json.find(R"("text":"line\n\ttab \\ \"q\" \u0001")"), std::string::npos);
}

// A file-system label or a network reply can carry bytes that are not UTF-8.
TEST(Json, InvalidUtf8IsReplacedNotThrown)
{
    // The literal is split because a hex escape would otherwise take in the "e" of "end". The last
    // byte starts a two-byte sequence that never finishes. Each of the three bad bytes becomes one
    // replacement character, EF BF BD.
    const std::string bad = "disk\xff\xfe" "end\xc3";
    RenderNode n = leaf(NodeKind::Text, "A/" + bad, bad, bad);
    std::string tree;
    ASSERT_NO_THROW(tree = render_tree_to_json(n));
    EXPECT_NE(tree.find("\"text\":\"disk\xEF\xBF\xBD\xEF\xBF\xBD" "end\xEF\xBF\xBD\""), std::string::npos) << tree;
    EXPECT_TRUE(nlohmann::json::accept(tree));

    RenderNode edited;
    edited.text = bad;
    std::string patches;
    ASSERT_NO_THROW(patches = patches_to_json({{PatchOp::Insert, n.path, "A", 0, n},
                                               {PatchOp::EditorValue, n.path, {}, 0, edited}}));
    EXPECT_TRUE(nlohmann::json::accept(patches));
}
