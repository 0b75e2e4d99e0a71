#include "language/wengine.h"
#include "language/wlimits.h"

#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Wendra;
using loader_test::LogCapture;
using loader_test::TempDir;
using Lines = std::vector<std::string>;

constexpr std::size_t max_depth = limits::max_declaration_depth;

struct Parsed {
    std::vector<WError> lexer_errors;
    std::uint64_t lexer_dropped = 0;
    std::vector<WError> errors;
    std::uint64_t dropped = 0;
};

Parsed parse(const std::string& source) {
    WLexer lexer(source);
    WParser parser(lexer.build_tokens());
    parser.parse_file();
    return {lexer.errors(), lexer.dropped_errors(), parser.errors(), parser.dropped_errors()};
}

// "App/a/a/.../b: 1": a one-line path of the given number of names.
std::string one_line_path(std::size_t names) {
    std::string source = "App/";
    for (std::size_t i = 2; i < names; ++i) source += "a/";
    return source + "b: 1\n";
}

// Layer definitions nested by indentation, one space per level, with an
// attribute in the innermost one: levels + 1 names deep.
std::string indented_layers(std::size_t levels) {
    std::string source;
    for (std::size_t i = 0; i < levels; ++i) source += std::string(i, ' ') + "L:\n";
    return source + std::string(levels, ' ') + "Width: 1\n";
}

std::string depth_error(std::size_t names) {
    return "Found a declaration " + std::to_string(names) + " names deep; at most " + std::to_string(max_depth) +
           " are allowed.";
}

TEST(DepthBound, OneLinePathUpToTheBoundParses) {
    EXPECT_TRUE(parse(one_line_path(max_depth)).errors.empty());
    const Parsed deep = parse(one_line_path(max_depth + 1));
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors.front(), (WError{1, depth_error(max_depth + 1)}));
}

TEST(DepthBound, IndentationUpToTheBoundParses) {
    EXPECT_TRUE(parse(indented_layers(max_depth - 1)).errors.empty());
    // The first statement past the bound is reported; the body below it is skipped unread.
    const Parsed deep = parse(indented_layers(8000));
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors.front(), (WError{max_depth + 1, depth_error(max_depth + 1)}));
}

TEST(DepthBound, NestingAndTraversalAddUp) {
    const auto traversal = [](std::size_t names) {
        std::string path;
        for (std::size_t i = 0; i < names; ++i) path += "p/";
        return path;
    };
    // Layers A and B, a traversal and the name c.
    const std::string fits = "A:\n  B:\n    " + traversal(max_depth - 3) + "c: 1\n";
    EXPECT_TRUE(parse(fits).errors.empty());
    const Parsed deep = parse("A:\n  B:\n    " + traversal(max_depth - 2) + "c: 1\n");
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors.front(), (WError{3, depth_error(max_depth + 1)}));
    // A state-set adds no level of its own.
    EXPECT_TRUE(parse("A:\n  @Hover:\n    " + traversal(max_depth - 2) + "c: 1\n").errors.empty());
    const Parsed state_set = parse("A:\n  @Hover:\n    " + traversal(max_depth - 1) + "c: 1\n");
    ASSERT_EQ(state_set.errors.size(), 1u);
    EXPECT_EQ(state_set.errors.front(), (WError{3, depth_error(max_depth + 1)}));
}

TEST(DepthBound, EngineRefusesTheDeepFileWholeAndLoadsTheOthers) {
    TempDir tree;
    tree.write("deep.wdr", "Kept: 1\n" + one_line_path(6001));
    tree.write("indented.wdr", indented_layers(2000));
    tree.write("fine.wdr", one_line_path(max_depth));
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    engine.resolve_links();
    const std::string deep = tree.path("deep.wdr");
    const std::string indented = tree.path("indented.wdr");
    EXPECT_EQ(log.lines(), (Lines{"engine: " + deep + ": Failed to load file.",
                                  "parser: " + deep + ":2: " + depth_error(6001),
                                  "engine: " + indented + ": Failed to load file.",
                                  "parser: " + indented + ":" + std::to_string(max_depth + 1) + ": " +
                                      depth_error(max_depth + 1)}));
    EXPECT_EQ(engine.root()->find_attribute("Kept"), nullptr);
    ASSERT_EQ(engine.root()->children().size(), 1u);
    std::string fine_path = "App";
    for (std::size_t i = 2; i < max_depth; ++i) fine_path += "/a";
    ASSERT_NE(engine.find_layer(fine_path), nullptr);
    EXPECT_NE(engine.find_layer(fine_path)->find_attribute("b"), nullptr);
}

TEST(ErrorFlood, ParserKeepsTheFirstErrorsAndCountsTheRest) {
    const std::size_t opens = 100000;
    const Parsed flood = parse(std::string(opens, '('));
    EXPECT_TRUE(flood.lexer_errors.empty());
    ASSERT_EQ(flood.errors.size(), limits::max_errors_per_file);
    EXPECT_EQ(flood.errors.front().message, "Found unexpected `(`; expected `)` to close the expansion.");
    EXPECT_EQ(flood.errors.size() + flood.dropped, opens);
}

TEST(ErrorFlood, LexerKeepsTheFirstErrorsAndCountsTheRest) {
    const Parsed flood = parse(std::string(5000, '$') + "\n" + std::string(5000, '?'));
    ASSERT_EQ(flood.lexer_errors.size(), limits::max_errors_per_file);
    EXPECT_EQ(flood.lexer_errors.front(), (WError{1, "Found unexpected character '$'"}));
    EXPECT_EQ(flood.lexer_dropped, 10000 - limits::max_errors_per_file);
}

TEST(ErrorFlood, EngineEndsWithOneLineOfHowManyMore) {
    TempDir tree;
    tree.write("flood.wdr", "A: 1\n" + std::string(1000, '('));
    tree.write("lexed.wdr", std::string(300, '$'));
    tree.write("few.wdr", "(((\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    const Lines lines = log.lines();
    const std::string flood = tree.path("flood.wdr");
    const std::string lexed = tree.path("lexed.wdr");
    const std::string few = tree.path("few.wdr");
    const std::string kept = std::to_string(limits::max_errors_per_file);
    const std::size_t per_file = limits::max_errors_per_file + 2;
    ASSERT_EQ(lines.size(), 2 * per_file + 4);
    // few.wdr, flood.wdr, lexed.wdr in path order.
    EXPECT_EQ(lines[0], "engine: " + few + ": Failed to load file.");
    EXPECT_EQ(lines[4], "engine: " + flood + ": Failed to load file.");
    EXPECT_EQ(lines[5], "parser: " + flood + ":2: Found unexpected `(`; expected `)` to close the expansion.");
    EXPECT_EQ(lines[4 + per_file - 1],
              "parser: " + flood + ": Found " + std::to_string(1000 - limits::max_errors_per_file) +
                  " more errors after the first " + kept + ".");
    EXPECT_EQ(lines[4 + per_file], "engine: " + lexed + ": Failed to load file.");
    EXPECT_EQ(lines.back(), "lexer: " + lexed + ": Found " + std::to_string(300 - limits::max_errors_per_file) +
                                " more errors after the first " + kept + ".");
    EXPECT_TRUE(engine.root()->children().empty());
}

// A layer tree this deep is what inheritance can build from files of
// bounded depth: every walk over it must do without recursion.
constexpr std::size_t deep_tree = 200000;

TEST(DeepTree, WalksAndTeardownDoWithoutRecursion) {
    LogCapture log;
    auto root = std::make_unique<WLayer>();
    WLayer* top = wMake<WLayer>(root.get(), "Deep");
    wMake<WAttribute>(top, "Width")->set_value(7);
    WLayer* layer = top;
    for (std::size_t i = 0; i < deep_tree; ++i) layer = wMake<WLayer>(layer, "d");
    WAttribute* bottom = wMake<WAttribute>(layer, "Fill");
    bottom->create_link(std::string("Width"));
    wMake<WLayer>(root.get(), "Copy")->set_base_path("Deep");

    root->resolve_bases();
    for (WLayer* child : root->children()) child->finalize();
    root->resolve_links();
    EXPECT_TRUE(log.lines().empty());
    ASSERT_NE(bottom->link()->target, nullptr);
    EXPECT_EQ(bottom->as<double>(), 7);

    // The merge cloned the whole chain below Copy; its links resolve from there.
    const WLayer* copy = root->find_layer("Copy");
    ASSERT_EQ(copy->base(), top);
    const WLayer* copied = copy;
    std::size_t depth = 0;
    while (const WLayer* below = copied->find_child_layer("d")) {
        copied = below;
        ++depth;
    }
    EXPECT_EQ(depth, deep_tree);
    ASSERT_NE(copied->find_attribute("Fill"), nullptr);
    EXPECT_EQ(copied->find_attribute("Fill")->as<double>(), 7);
    EXPECT_EQ(copied->find_attribute("Fill")->link()->target, copy->find_attribute("Width"));

    std::vector<WAttribute*> attributes;
    find_children_helper<WAttribute>(root.get(), attributes, true);
    EXPECT_EQ(attributes.size(), 4u);
    EXPECT_EQ(root->dependencies().size(), 1u);
    std::vector<std::string> destroyed;
    top->on_destroyed([&] { destroyed.push_back("Deep"); });
    layer->on_destroyed([&] { destroyed.push_back("bottom"); });
    root->find_layer("Copy")->on_destroyed([&] { destroyed.push_back("Copy"); });
    root.reset();
    EXPECT_EQ(destroyed, (Lines{"Deep", "bottom", "Copy"}));
}

TEST(DeepTree, CloneOfADeepSubtreeKeepsItsShape) {
    WLayer root;
    WLayer* layer = wMake<WLayer>(&root, "A");
    for (std::size_t i = 0; i < deep_tree; ++i) {
        wMake<WAttribute>(layer, "n")->set_value(static_cast<double>(i));
        wMake<WLayer>(layer, "side");
        layer = wMake<WLayer>(layer, "d");
    }
    const WLayer* copy = root.find_layer("A")->clone_to(&root);
    std::size_t depth = 0;
    for (const WLayer* at = copy; at->find_child_layer("d"); at = at->find_child_layer("d")) {
        ASSERT_EQ(at->find_attribute("n")->as<double>(), static_cast<double>(depth));
        ASSERT_EQ(at->children().size(), 2u);
        ASSERT_EQ(at->children().front()->object_name(), "side");
        ++depth;
    }
    EXPECT_EQ(depth, deep_tree);
}

// "A0 << A1", "A1 << A2", ...: the last layer holds X, or, reversed, the
// first does. Either way X reaches as many layers as a base chain may hold.
std::string base_chain(std::size_t layers, bool reversed) {
    std::string source;
    for (std::size_t i = 0; i + 1 < layers; ++i) {
        source += reversed ? "A" + std::to_string(i + 1) + " << A" + std::to_string(i)
                           : "A" + std::to_string(i) + " << A" + std::to_string(i + 1);
        source += "\n";
    }
    const std::string holder = reversed ? "A0" : "A" + std::to_string(layers - 1);
    return source + holder + ":\n  X: 1\n    @Hover: 2\n";
}

TEST(BaseChain, LongChainsAreCutAtTheBound) {
    for (const bool reversed : {false, true}) {
        TempDir tree;
        const std::size_t layers = 3 * limits::max_base_chain;
        tree.write("chain.wdr", base_chain(layers, reversed));
        LogCapture log;
        WEngine engine;
        engine.load_files(tree.path(), "");
        engine.resolve_links();
        EXPECT_TRUE(log.lines().empty());
        std::size_t holding = 0;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < layers; ++i) {
            const WLayer* layer = engine.find_layer("A" + std::to_string(i));
            ASSERT_NE(layer, nullptr);
            std::size_t chain = 0;
            for (const WLayer* link = layer; link; link = link->base()) ++chain;
            longest = std::max(longest, chain);
            if (const WAttribute* x = layer->find_attribute("X")) {
                ++holding;
                EXPECT_EQ(x->as<double>({"Hover"}), 2) << i;
            }
        }
        EXPECT_EQ(holding, limits::max_base_chain) << reversed;
        EXPECT_LE(longest, limits::max_base_chain) << reversed;
    }
}

TEST(LinkChain, LongChainsResolveInEitherOrder) {
    const std::size_t links = 50000;
    for (const bool reversed : {false, true}) {
        // a0 -> a1 -> ... -> a(n) = 1, or a(n) -> ... -> a0 = 1.
        std::string source;
        for (std::size_t i = 0; i < links; ++i) {
            source += reversed ? "a" + std::to_string(i + 1) + ": a" + std::to_string(i)
                               : "a" + std::to_string(i) + ": a" + std::to_string(i + 1);
            source += "\n";
        }
        source += (reversed ? "a0" : "a" + std::to_string(links)) + ": 1\nloop: loop\n";
        TempDir tree;
        tree.write("links.wdr", source);
        LogCapture log;
        {
            WEngine engine;
            engine.load_files(tree.path(), "");
            engine.resolve_links();
            EXPECT_EQ(log.lines(), (Lines{"engine: cyclic link `loop` on attribute `loop`."}));
            const std::string far = reversed ? "a" + std::to_string(links) : "a0";
            EXPECT_EQ(engine.root()->find_attribute(far)->as<double>(), 1) << reversed;
            // Setting the end notifies every attribute of the chain, depth first.
            std::size_t notified = 0;
            engine.root()->find_attribute(far)->on_change([&] { ++notified; });
            engine.root()->find_attribute(reversed ? "a0" : "a" + std::to_string(links))->set_value(2);
            EXPECT_EQ(notified, 1u);
            EXPECT_EQ(engine.root()->find_attribute(far)->as<double>(), 2);
            const WAttribute* end = engine.root()->find_attribute(reversed ? "a0" : "a" + std::to_string(links));
            EXPECT_EQ(end->dependents(true).size(), links);
        }
    }
}

} // namespace
