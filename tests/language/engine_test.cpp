/*
 * Runs the engine over temporary directories and checks which files it picks up, in what order,
 * what it logs when something cannot be loaded, and what it lists as unresolved links. A test
 * writes its files, calls load_files with a directory and a namespace, then reads the layer tree
 * and the captured lines. A LogCapture collects lines from the point where it is created, so its
 * place among the calls decides which load is checked. The permission tests also switch the
 * effective user for a block, since root can read past mode bits.
 */
#include "language/wengine.h"

#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace Wendra;
using loader_test::dump;
using loader_test::LogCapture;
using loader_test::TempDir;

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Names of the top-level layers, in tree order: each fixture file defines one.
Lines top_level_names(WEngine& engine) {
    Lines names;
    for (const WLayer* layer : engine.root()->children()) names.push_back(layer->object_name());
    return names;
}

// Runs a block with the effective user of "nobody" when running as root, so
// that permission bits take effect; restores root afterwards.
class Unprivileged {
public:
    // The flag is true only if the process was root and the switch succeeded. For an ordinary user
    // seteuid is not called, and the destructor then has nothing to restore.
    Unprivileged() : dropped(geteuid() == 0 && seteuid(65534) == 0) {}
    ~Unprivileged() {
        // Going on without root would run the remaining tests as the wrong user, and a destructor
        // has no way to return the failure, so the process stops.
        if (dropped && seteuid(0) != 0) std::abort();
    }
    // A copy would restore root as soon as the first of the two objects died, while the other's
    // block was still running.
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool dropped;
};

TEST(EngineDiscovery, FilesLoadInPathOrderAndUnderscoreFilesAreSkipped) {
    TempDir tree;
    tree.write("b.wdr", "B\n");
    tree.write("a/z.wdr", "AZ\n");
    tree.write("a.wdr", "A\n");
    tree.write("a-b.wdr", "AB\n"); // "-" sorts before "/" bytewise, but paths compare by element
    tree.write("_old.wdr", "Old\n");
    tree.write("x.txt", "Text\n");
    tree.write("upper.WDR", "Upper\n");
    tree.write(".wdr", "Hidden\n");
    tree.write("c/_skip.wdr", "Skip\n");
    // The underscore rule applies to file names, not to directories: D is expected in the result,
    // while c/_skip.wdr is not.
    tree.write("_dir/d.wdr", "D\n");
    tree.write("e.wdr.bak", "Bak\n");
    tree.write("f.x.wdr", "F\n");
    tree.mkdir("empty");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    // Compared by path element, `_dir` comes before `a`, and the directory `a` before `a-b.wdr`
    // and `a.wdr`, as `-` sorts before `.`. Upper is absent because the extension must match in
    // case, and F is present because only the last extension counts.
    EXPECT_EQ(top_level_names(engine), (Lines{"D", "AZ", "AB", "A", "B", "F"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(EngineDiscovery, NamespaceReceivesTheFiles) {
    TempDir tree;
    tree.write("button.wdr", "Button:\n    Fill: 1\n");
    WEngine engine;
    engine.load_files(tree.path(), "Tavrin");
    // Loading the same directory again must leave one Tavrin with one Button and one Fill, not
    // duplicates.
    engine.load_files(tree.path(), "Tavrin");
    EXPECT_EQ(dump(engine.root()), "layer Tavrin\n  layer Button\n    Fill: 1\n");
    EXPECT_EQ(engine.find_layer("Tavrin/Button"), engine.find_layer(std::deque<std::string>{"Tavrin", "Button"}));
    // Two failed lookups would also compare equal, so the result is checked against null as well.
    EXPECT_NE(engine.find_layer("Tavrin/Button"), nullptr);
    EXPECT_EQ(engine.find_layer("Button"), nullptr);
}

TEST(EngineDiscovery, EmptyDirectoryWithNamespaceCreatesNoLayer) {
    TempDir tree;
    tree.write("notes.txt", "x\n");
    LogCapture log;
    WEngine engine;
    // The namespace layer comes into being with the first loaded file, so a directory without one
    // leaves the root empty. Unlike an absent directory, this logs nothing.
    engine.load_files(tree.path(), "Tavrin");
    EXPECT_TRUE(engine.root()->children().empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(EngineReports, MissingDirectory) {
    TempDir tree;
    tree.write("file.wdr", "A\n");
    // An absent path and a path that names a regular file are both reported with the same line.
    for (const std::string& directory : {tree.path("absent"), tree.path("file.wdr")}) {
        LogCapture log;
        WEngine engine;
        engine.load_files(directory, "Tavrin");
        EXPECT_EQ(log.lines(), (Lines{"engine: " + directory +
                                      ": Failed to read files because no directory was found at the given path."}));
        EXPECT_TRUE(engine.root()->children().empty());
    }
}

TEST(EngineReports, MissingDirectoryStillResolvesTheRoot) {
    TempDir tree;
    tree.write("defs/button.wdr", "Button << Tavrin/Box\n");
    tree.write("widgets/box.wdr", "Box:\n    Fill: 1\n");
    WEngine engine;
    engine.load_files(tree.path("defs"), "");
    engine.load_files(tree.path("widgets"), "Tavrin"); // resolves only below Tavrin
    EXPECT_EQ(engine.find_layer("Button")->base(), nullptr);
    // Created after the first two loads, so the single line counted below belongs to the absent
    // directory.
    LogCapture log;
    engine.load_files(tree.path("absent"), "");
    // The failed load still resolved bases from the root, where Tavrin/Box can now be found.
    EXPECT_EQ(engine.find_layer("Button")->base(), engine.find_layer("Tavrin/Box"));
    EXPECT_EQ(engine.find_layer("Button")->find_attribute("Fill"), nullptr); // finalized before: not merged
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(EngineReports, LexerErrorsHideParserErrors) {
    TempDir tree;
    tree.write("good.wdr", "Good: 1\n");
    // Line 12 holds a lexer error (a lone "<"); line 13 a parser error (no value).
    tree.write("bad.wdr", std::string(11, '\n') + "Bad < 1\nWorse:\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    const std::string path = tree.path("bad.wdr");
    EXPECT_EQ(log.lines(), (Lines{"engine: " + path + ": Failed to load file.",
                                  "lexer: " + path + ":12: Found single `<`; did you mean `<<` for inheritance?"}));
    // The valid file is unaffected by its broken neighbour. Its one line defines an attribute
    // directly on the root, so the dump shows no layer.
    EXPECT_EQ(dump(engine.root()), "Good: 1\n");
}

TEST(EngineReports, ParserErrorsWhenTheLexerFoundNone) {
    TempDir tree;
    tree.write("bad.wdr", "Button:\nFill: 1\nText: \"a\" 2\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    const std::string path = tree.path("bad.wdr");
    EXPECT_EQ(log.lines(),
              (Lines{"engine: " + path + ": Failed to load file.",
                     "parser: " + path + ":1: Found unexpected line end; expected indented attributes.",
                     "parser: " + path + ":3: Found unexpected `2`; expected a line end after attribute."}));
    EXPECT_TRUE(engine.root()->children().empty());
}

TEST(EngineReports, ExplodingAlternativesAreRefusedWhole) {
    TempDir tree;
    std::string line;
    for (int i = 0; i < 40; ++i) line += "(a, b) "; // 2^40 names
    tree.write("bomb.wdr", "Bomb: 1\n" + line + ": 1\n");
    tree.write("fine.wdr", "Fine:\n    (Top, Bottom) (Left, Right): 1\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    const std::string path = tree.path("bomb.wdr");
    // The limit is 65536 plus 16 for each byte of the file. The two fixed parts around the long
    // line are 8 and 4 bytes, and the line is 40 times 7, or 280 bytes, which gives 65536 + 16 *
    // 292 = 70208.
    const std::string budget = std::to_string(65536 + 16 * (8 + line.size() + 4));
    EXPECT_EQ(log.lines(), (Lines{"engine: " + path + ": Failed to load file.",
                                  "loader: " + path + ": Found name alternatives that expand to more than " + budget +
                                      " declarations."}));
    EXPECT_EQ(top_level_names(engine), (Lines{"Fine"}));
    // Two groups of two alternatives expand to 2 * 2 = 4 attributes, far below the limit.
    EXPECT_EQ(engine.find_layer("Fine")->attributes().size(), 4u);
}

TEST(EngineReports, UnreadableFileGoesToStandardError) {
    TempDir tree;
    tree.write("a.wdr", "A\n");
    tree.write("b.wdr", "B\n");
    fs::permissions(tree.path("a.wdr"), fs::perms::none);
    LogCapture log;
    WEngine engine;
    testing::internal::CaptureStderr();
    {
        Unprivileged user;
        // Where the file can still be opened, the mode bits have no effect and the test has
        // nothing to check. The capture has to be ended before skipping, or standard error would
        // stay redirected for later tests.
        if (std::FILE* probe = std::fopen(tree.path("a.wdr").c_str(), "rb")) {
            std::fclose(probe);
            testing::internal::GetCapturedStderr();
            GTEST_SKIP() << "permission bits do not apply here";
        }
        engine.load_files(tree.path(), "");
    }
    // By now the block has ended and root is restored. The unreadable file is reported on standard
    // error, not through the log, and b.wdr still loads.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "read_file: Could not read file: " + tree.path("a.wdr") + "\n");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(top_level_names(engine), (Lines{"B"}));
}

TEST(EngineReports, UnlistableDirectoryIsReportedAndSkipped) {
    TempDir tree;
    tree.write("a.wdr", "A\n");
    tree.write("locked/b.wdr", "B\n");
    tree.write("z.wdr", "Z\n");
    // Execute without read lets a user enter the directory but not list it. The bits are set for
    // the owner and for others because the test may run as the directory's owner or as root
    // switched to another user.
    fs::permissions(tree.path("locked"), fs::perms::owner_exec | fs::perms::others_exec);
    LogCapture log;
    WEngine engine;
    {
        Unprivileged user;
        std::error_code error;
        // The iterator is built just to learn whether listing fails; if it succeeds, the test is
        // skipped.
        if (fs::directory_iterator(tree.path("locked"), error); !error) GTEST_SKIP() << "permission bits do not apply here";
        EXPECT_NO_THROW(engine.load_files(tree.path(), ""));
    }
    EXPECT_EQ(log.lines(), (Lines{"engine: " + tree.path("locked") +
                                  ": Failed to read files because the directory could not be listed."}));
    // The walk goes on past the locked directory: z.wdr, which sorts after it, is still loaded.
    EXPECT_EQ(top_level_names(engine), (Lines{"A", "Z"}));
}

TEST(EngineReports, UnlistableTopDirectory) {
    TempDir tree;
    tree.write("top/a.wdr", "A\n");
    fs::permissions(tree.path("top"), fs::perms::owner_exec | fs::perms::others_exec);
    LogCapture log;
    WEngine engine;
    {
        Unprivileged user;
        std::error_code error;
        if (fs::directory_iterator(tree.path("top"), error); !error) GTEST_SKIP() << "permission bits do not apply here";
        EXPECT_NO_THROW(engine.load_files(tree.path("top"), "Tavrin"));
    }
    EXPECT_EQ(log.lines(), (Lines{"engine: " + tree.path("top") +
                                  ": Failed to read files because the directory could not be listed."}));
    // The failed listing leaves no Tavrin layer behind.
    EXPECT_TRUE(engine.root()->children().empty());
}

TEST(EngineDiscovery, DirectoryLinksAreFollowedButLoopsEnd) {
    TempDir tree;
    tree.write("real/a.wdr", "A\n");
    tree.link_directory(tree.path("real"), "linked"); // an alias, walked once
    tree.link_directory(tree.path(), "real/loop");    // back to the top
    tree.link_directory(tree.path("real"), "real/self");
    tree.write("top.wdr", "Top\n");
    LogCapture log;
    WEngine engine;
    // Without a stop for directories already entered, real/loop/real/loop and so on would go down
    // without end.
    engine.load_files(tree.path(), "");
    EXPECT_EQ(top_level_names(engine), (Lines{"A", "Top"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(EngineDiscovery, FileLinksAndDanglingLinks) {
    TempDir tree;
    tree.write("store/real.txt", "Linked\n");
    // The link's own name decides whether it is loaded: linked.wdr counts although its target ends
    // in .txt, and the target is not loaded under its own name. The dangling link is passed over
    // without a log line.
    fs::create_symlink(tree.path("store/real.txt"), tree.root() / "linked.wdr");
    fs::create_symlink(tree.path("nowhere.wdr"), tree.root() / "dangling.wdr");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    EXPECT_EQ(top_level_names(engine), (Lines{"Linked"}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(EngineReports, UnresolvableBaseIsSilent) {
    TempDir tree;
    tree.write("a.wdr", "Button << Missing:\n    Fill: 1\nX << Y\nY << X\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(engine.find_layer("Button")->has_unresolved_base());
    // X is resolved first and takes Y. Giving Y the base X would then close a cycle, so Y stays
    // without a base, which shows in has_unresolved_base and not in the log.
    EXPECT_EQ(engine.find_layer("X")->base(), engine.find_layer("Y"));
    EXPECT_TRUE(engine.find_layer("Y")->has_unresolved_base());
}

TEST(EngineLinks, UnresolvedLinksListsMissingAndCyclicTargets) {
    TempDir tree;
    tree.write("a.wdr",
               "Theme:\n    Accent: 1\nButton:\n    Fill: Theme/Accent\n    Text: Missing\n"
               "    Self: Self @Hover: Theme/Nothing\n");
    WEngine engine;
    engine.load_files(tree.path(), "");
    // Created after load_files, so the lines compared below come from resolve_links.
    LogCapture log;
    engine.resolve_links();
    EXPECT_EQ(log.lines(), (Lines{"engine: unresolved link `Missing` on attribute `Button/Text`.",
                                  "engine: cyclic link `Self` on attribute `Button/Self`.",
                                  "engine: unresolved link `Theme/Nothing` on attribute `Button/Self.Hover`."}));
    // The list has the same entries in the same order as the log. A state is named with a dot
    // after its attribute, as in Button/Self.Hover, and its link is judged apart from the
    // attribute's own.
    const auto links = engine.unresolved_links();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].attribute_path, "Button/Text");
    EXPECT_EQ(links[0].link_path, "Missing");
    EXPECT_FALSE(links[0].cyclic);
    EXPECT_EQ(links[1].attribute_path, "Button/Self");
    EXPECT_TRUE(links[1].cyclic);
    EXPECT_EQ(links[2].attribute_path, "Button/Self.Hover");
    EXPECT_EQ(links[2].link_path, "Theme/Nothing");
    // Once the link is resolved, value() gives the value of its target.
    EXPECT_EQ(engine.find_layer("Button")->find_attribute("Fill")->value(), WValue(1.0));
}

} // namespace
