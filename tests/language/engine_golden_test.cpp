/*
 * Loads small trees of definition files through the engine and compares what comes out with
 * literal text: the dumped layer tree, the captured log lines and reads of single attributes. The
 * first test writes its fixture, calls load_files to build and merge the layers, then
 * resolve_links to bind the link paths, and checks the tree after both. The second test leaves out
 * LogCapture, so the lines go to standard output with their default prefix.
 */
#include "language/wengine.h"

#include "loader_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Wendra;
using loader_test::dump;
using loader_test::LogCapture;
using loader_test::TempDir;

// Replaces the temporary directory in captured lines, so they compare as text.
std::vector<std::string> relative(std::vector<std::string> lines, const std::string& directory) {
    for (auto& line : lines) {
        // The search restarts from the front after a replacement and ends once the directory no
        // longer occurs. The directory must not be empty, since an empty string is found at
        // position 0 of whatever the line holds.
        for (std::size_t at = line.find(directory); at != std::string::npos; at = line.find(directory))
            line.replace(at, directory.size(), "<dir>");
    }
    return lines;
}

// Theme, Box and Button load; the other three files must leave no layer. The broken one is
// reported, while the draft and the text file hold a lone `<`, which would add lexer errors to the
// log if they were read.
void write_fixture(const TempDir& tree) {
    tree.write("widgets/box.wdr",
               "Box:\n"
               "    Fill: #fff\n"
               "        @Hover: #eee\n"
               "    Margins.\n"
               "        (Left, Right): 4\n"
               "    Corner Radii.Top (Left, Right): 2\n"
               "    Label:\n"
               "        Text: \"box\"\n");
    // The @Disabled block hands its values to the attributes named inside it: #888 becomes the
    // Disabled state of Fill, and "-" that of Label/Text, whose plain value comes from Box.
    tree.write("widgets/button.wdr",
               "Button << Box:\n"
               "    Fill: Theme/Accent @Pressed: #000\n"
               "    Margins.Left: 8\n"
               "    Shadow: Theme/Shadow\n"
               "    @Disabled:\n"
               "        Fill: #888\n"
               "        Label/Text: \"-\"\n"
               "    Label:\n"
               "        Color: Theme/Text\n");
    tree.write("theme.wdr",
               "// colours\n"
               "Theme:\n"
               "    Accent: #336699\n"
               "    Text: \"black\"\n");
    tree.write("broken.wdr", "Broken:\n    Fill 1\n");
    tree.write("_draft.wdr", "Draft <\n");
    tree.write("notes.txt", "Notes <\n");
}

TEST(EngineGolden, FixtureDirectoryLoadsIntoOneTree) {
    TempDir tree;
    write_fixture(tree);
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    engine.resolve_links();

    // Own attributes keep their place and missing ones are appended, so Margins.Right follows the
    // Label layer while Margins.Left keeps its own 8.
    EXPECT_EQ(dump(engine.root()),
              "layer Theme\n"
              "  Accent: \"#ff336699\"\n"
              "  Text: \"black\"\n"
              "layer Box\n"
              "  Fill: \"#ffffffff\"\n"
              "    Hover: \"#ffeeeeee\"\n"
              "  Margins.Left: 4\n"
              "  Margins.Right: 4\n"
              "  Corner Radii.Top Left: 2\n"
              "  Corner Radii.Top Right: 2\n"
              "  layer Label\n"
              "    Text: \"box\"\n"
              "layer Button << Box [Box]\n"
              "  Fill: -> Theme/Accent [Theme/Accent]\n"
              "    Pressed: \"#ff000000\"\n"
              "    Disabled: \"#ff888888\"\n"
              "  Margins.Left: 8\n"
              "  Shadow: -> Theme/Shadow\n"
              "  layer Label [Box/Label]\n"
              "    Text: \"box\"\n"
              "      Disabled: \"-\"\n"
              "    Color: -> Theme/Text [Theme/Text]\n"
              "  Margins.Right: 4\n"
              "  Corner Radii.Top Left: 2\n"
              "  Corner Radii.Top Right: 2\n");
    EXPECT_EQ(relative(log.lines(), tree.path()),
              (std::vector<std::string>{
                  "engine: <dir>/broken.wdr: Failed to load file.",
                  "parser: <dir>/broken.wdr:2: Found unexpected `1`; expected line end after layer declaration.",
                  "engine: unresolved link `Theme/Shadow` on attribute `Button/Shadow`.",
              }));

    const auto* fill = engine.find_layer("Button")->find_attribute("Fill");
    // The plain value of Fill is a link, so this read returns what Theme/Accent holds.
    EXPECT_EQ(fill->as<std::string>({}), "#ff336699");
    EXPECT_EQ(fill->as<std::string>({"Pressed"}), "#ff000000");
    EXPECT_EQ(fill->as<std::string>({"Hover"}), "#ffeeeeee"); // inherited from Box
    const auto unresolved = engine.unresolved_links();
    ASSERT_EQ(unresolved.size(), 1u);
    EXPECT_EQ(unresolved[0].attribute_path, "Button/Shadow");
}

TEST(EngineGolden, DefaultLogWritesToStandardOutput) {
    TempDir tree;
    tree.write("broken.wdr", "Broken:\n    Fill 1\n");
    WEngine engine;
    // Capturing must begin before load_files, which does the printing.
    testing::internal::CaptureStdout();
    engine.load_files(tree.path(), "");
    const std::string path = tree.path("broken.wdr");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "wendra.engine: " + path + ": Failed to load file.\n" + "wendra.parser: " + path +
                  ":2: Found unexpected `1`; expected line end after layer declaration.\n");
}

} // namespace
