/*
 * Pushes generated input past the bounds on depth, error counts, base chains, name expansion and
 * inherited copies, and checks that it is refused or cut with the expected report. Other tests
 * build very long trees and link chains that must be walked, cloned, resolved and destroyed
 * without exhausting the stack. Engine tests share one path: write files to a TempDir, start a
 * LogCapture, load, resolve links where links matter, then compare log lines and look values up.
 * The log capture has to exist before loading, or its lines are missed. Many expected numbers and
 * messages are computed from the limits constants, so they move with them.
 */
#include "language/wengine.h"
#include "language/wlimits.h"

#include "loader_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Wendra;
using loader_test::LogCapture;
using loader_test::TempDir;
using Lines = std::vector<std::string>;

constexpr std::size_t max_depth = limits::max_declaration_depth;

// Holds copies of the diagnostics, so it outlives the lexer and parser it came from. Each list is
// capped and its counter holds what came after the cap, so list size plus counter is the full
// number of errors.
struct Parsed {
    std::vector<WError> lexer_errors;
    std::uint64_t lexer_dropped = 0;
    std::vector<WError> errors;
    std::uint64_t dropped = 0;
};

Parsed parse(const std::string& source) {
    WLexer lexer(source);
    // The whole source is lexed here, before parsing starts. The parser gets only the tokens,
    // which is why lexer errors are collected separately below.
    WParser parser(lexer.build_tokens());
    parser.parse_file();
    return {lexer.errors(), lexer.dropped_errors(), parser.errors(), parser.dropped_errors()};
}

// "App/a/a/.../b: 1": a one-line path of the given number of names.
std::string one_line_path(std::size_t names) {
    std::string source = "App/";
    // Starts at 2 because `App` and `b` are already two of the names: 4 gives `App/a/a/b: 1`.
    for (std::size_t i = 2; i < names; ++i) source += "a/";
    return source + "b: 1\n";
}

// Layer definitions nested by indentation, one space per level, with an
// attribute in the innermost one: levels + 1 names deep.
std::string indented_layers(std::size_t levels) {
    std::string source;
    // Two levels give `L:`, ` L:` and `  Width: 1`. Each declaration sits on the line whose number
    // equals its depth, and the tests below use that to compute the line of the error.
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
    // max_depth - 1 layers plus `Width` make exactly max_depth names, the deepest input still
    // accepted.
    EXPECT_TRUE(parse(indented_layers(max_depth - 1)).errors.empty());
    // The first statement past the bound is reported; the body below it is skipped unread.
    const Parsed deep = parse(indented_layers(8000));
    ASSERT_EQ(deep.errors.size(), 1u);
    // Line and depth are the same number here, as each line goes one level deeper. The single
    // error shows that the thousands of deeper lines add no reports of their own.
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
    // Two layers, max_depth - 2 traversal names and `c` add up to max_depth + 1, one more than the
    // string above. The line on its own would fit, so the error proves that the enclosing layers
    // are counted.
    const Parsed deep = parse("A:\n  B:\n    " + traversal(max_depth - 2) + "c: 1\n");
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors.front(), (WError{3, depth_error(max_depth + 1)}));
    // A state-set adds no level of its own.
    EXPECT_TRUE(parse("A:\n  @Hover:\n    " + traversal(max_depth - 2) + "c: 1\n").errors.empty());
    // Only `A` counts above the traversal, so it takes max_depth - 1 names and `c` to reach
    // max_depth + 1. With `@Hover` counted, the case before this one would already fail.
    const Parsed state_set = parse("A:\n  @Hover:\n    " + traversal(max_depth - 1) + "c: 1\n");
    ASSERT_EQ(state_set.errors.size(), 1u);
    EXPECT_EQ(state_set.errors.front(), (WError{3, depth_error(max_depth + 1)}));
}

TEST(DepthBound, EngineRefusesTheDeepFileWholeAndLoadsTheOthers) {
    TempDir tree;
    // `Kept` is valid and comes before the bad line. Its absence further down shows that a refused
    // file leaves nothing behind, not even what parsed well.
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
    // Rebuilds the layer part of the path: `App` and max_depth - 2 times `a` are max_depth - 1
    // layers, and the attribute `b` is the last name allowed.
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
    // Kept and dropped errors together match the parentheses one to one, so the parser moves on by
    // one token per error and neither skips nor repeats any.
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
    // A flooded file logs its engine line, the errors that were kept and one closing line with the
    // rest, hence the 2. Both floods, 1000 and 300 errors, must stay above the cap, or the
    // subtractions below would wrap around.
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
constexpr std::size_t deep_tree = 100000;

TEST(DeepTree, WalksAndTeardownDoWithoutRecursion) {
    LogCapture log;
    auto root = std::make_unique<WLayer>();
    WLayer* top = wMake<WLayer>(root.get(), "Deep");
    wMake<WAttribute>(top, "Width")->set_value(7);
    WLayer* layer = top;
    for (std::size_t i = 0; i < deep_tree; ++i) layer = wMake<WLayer>(layer, "d");
    WAttribute* bottom = wMake<WAttribute>(layer, "Fill");
    // The link is stored by name and has no target yet. `Width` sits 100000 layers further up, so
    // resolving it has to climb the whole chain.
    bottom->create_link(std::string("Width"));
    wMake<WLayer>(root.get(), "Copy")->set_base_path("Deep");

    // Bases come first, because merging `Deep` into `Copy` creates the cloned `Fill` whose link
    // has to be resolved as well. Values are read only after resolve_links().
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
    // Comparing pointers shows that the cloned link was resolved anew and ends at the `Width` of
    // `Copy`. Both attributes hold 7, so the value check alone could not tell them apart.
    EXPECT_EQ(copied->find_attribute("Fill")->link()->target, copy->find_attribute("Width"));

    std::vector<WAttribute*> attributes;
    find_children_helper<WAttribute>(root.get(), attributes, true);
    // `Width` and `Fill` below `Deep`, and their two clones below `Copy`.
    EXPECT_EQ(attributes.size(), 4u);
    EXPECT_EQ(root->dependencies().size(), 1u);
    std::vector<std::string> destroyed;
    top->on_destroyed([&] { destroyed.push_back("Deep"); });
    layer->on_destroyed([&] { destroyed.push_back("bottom"); });
    root->find_layer("Copy")->on_destroyed([&] { destroyed.push_back("Copy"); });
    // An explicit reset runs the callbacks while `destroyed` still exists. At the end of the scope
    // the vector, declared later than root, would go first and leave them with a dead reference.
    root.reset();
    // A layer reports before the layers below it, and siblings report in their order. Each name
    // appears once.
    EXPECT_EQ(destroyed, (Lines{"Deep", "bottom", "Copy"}));
}

TEST(DeepTree, CloneOfADeepSubtreeKeepsItsShape) {
    // Every thousandth level also holds an attribute and a second child layer.
    const auto marked = [](std::size_t level) { return level % 1000 == 0; };
    WLayer root;
    WLayer* layer = wMake<WLayer>(&root, "A");
    for (std::size_t i = 0; i < deep_tree; ++i) {
        if (marked(i)) {
            // Made before `n` on purpose: the copy is expected to list the attribute first,
            // whatever the order of creation.
            wMake<WLayer>(layer, "side");
            wMake<WAttribute>(layer, "n")->set_value(static_cast<double>(i));
        }
        layer = wMake<WLayer>(layer, "d");
    }
    const WLayer* copy = root.find_layer("A")->clone_to(&root);
    std::size_t depth = 0;
    // Ends at the innermost layer, level 100000. That level is a multiple of 1000 but carries no
    // marks, since the build loop stops at 99999; the walk never checks it.
    for (const WLayer* at = copy; at->find_child_layer("d"); at = at->find_child_layer("d")) {
        if (marked(depth)) {
            ASSERT_EQ(at->find_attribute("n")->as<double>(), static_cast<double>(depth));
            // Attributes first, then the child layers in their order.
            ASSERT_EQ(at->WObject::children().size(), 3u);
            ASSERT_EQ(at->WObject::children().front()->object_name(), "n");
            ASSERT_EQ(at->children().front()->object_name(), "side");
        } else {
            ASSERT_EQ(at->WObject::children().size(), 1u);
        }
        ++depth;
    }
    EXPECT_EQ(depth, deep_tree);
}

// "A0 << A1", "A1 << A2", ...: the last layer holds X, or, reversed, the
// first does. Either way X reaches as many layers as a base chain may hold.
std::string base_chain(std::size_t layers, bool reversed) {
    std::string source;
    for (std::size_t i = 0; i + 1 < layers; ++i) {
        // Three layers give `A0 << A1`, `A1 << A2` and X in A2, so each layer is named before its
        // base is complete. Reversed they give `A1 << A0`, `A2 << A1` and X in A0.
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
        // Three times the bound, so most layers are out of reach of X and the cut has to show in
        // both directions.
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
            // Counts the layer itself as well as its bases, so a layer without a base has a chain
            // of 1.
            for (const WLayer* link = layer; link; link = link->base()) ++chain;
            longest = std::max(longest, chain);
            if (const WAttribute* x = layer->find_attribute("X")) {
                ++holding;
                // A copied attribute has to bring its per-state value along, not just the plain
                // one.
                EXPECT_EQ(x->as<double>({"Hover"}), 2) << i;
            }
        }
        // Exactly as many layers hold X as a chain may have, the holder included, and the log
        // checked above is empty: the cut happens without a report.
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
            // The attribute at the far side, whose value depends on all 50000 links.
            const std::string far = reversed ? "a" + std::to_string(links) : "a0";
            EXPECT_EQ(engine.root()->find_attribute(far)->as<double>(), 1) << reversed;
            // Setting the end notifies every attribute of the chain, depth first.
            std::size_t notified = 0;
            engine.root()->find_attribute(far)->on_change([&] { ++notified; });
            // The change has to travel through the whole chain, yet the listener at the far side
            // must run just once and read 2 afterwards.
            engine.root()->find_attribute(reversed ? "a0" : "a" + std::to_string(links))->set_value(2);
            EXPECT_EQ(notified, 1u);
            EXPECT_EQ(engine.root()->find_attribute(far)->as<double>(), 2);
            const WAttribute* end = engine.root()->find_attribute(reversed ? "a0" : "a" + std::to_string(links));
            // Passing true includes indirect dependents. Each attribute but the end itself depends
            // on it, which makes exactly `links`; `loop` belongs to no chain.
            EXPECT_EQ(end->dependents(true).size(), links);
        }
    }
}

TEST(ManyStates, LookupsOnOneAttributeWithManyStates) {
    const std::size_t states = 20000;
    std::string indented = "A:\n  X: 1\n";
    std::string state_sets;
    for (std::size_t i = 0; i < states; ++i) {
        // For i = 5 this writes `@s5: 5` under X, and the state-set below writes -5 for `t5 & s5`.
        // Different signs show which of the two a lookup found.
        indented += "    @s" + std::to_string(i) + ": " + std::to_string(i) + "\n";
        state_sets += "  @t" + std::to_string(i) + " & s" + std::to_string(i) + ":\n    X: -" +
                      std::to_string(i) + "\n";
    }
    // A later state-set value for a key written on the attribute loses; one in a later file wins.
    TempDir tree;
    // Adds 70 for s7, a key that X already has from its indented values in the same file. The
    // lookup must still give 7.
    tree.write("a.wdr", indented + state_sets + "  @s7:\n    X: 70\n");
    // Changes s8 to 80 from a second file, and B inherits from A, so the loop below must read the
    // same values on both layers.
    tree.write("b.wdr", "A:\n  @s8:\n    X: 80\nB << A\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    engine.resolve_links();
    EXPECT_TRUE(log.lines().empty());
    for (const char* layer : {"A", "B"}) {
        const WAttribute* x = engine.find_layer(layer)->find_attribute("X");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->as<double>(), 1);
        EXPECT_EQ(x->as<double>({"s19999"}), 19999);
        EXPECT_EQ(x->as<double>({"s7"}), 7);
        EXPECT_EQ(x->as<double>({"s8"}), 80);
        EXPECT_EQ(x->as<double>({"nope"}), 1);
        // Two names beat one; the key is sorted, whatever the written order.
        EXPECT_EQ(x->as<double>({"s5", "t5"}), -5);
        // The only key with t5 also needs s5. One active state is not enough, so the plain value 1
        // remains.
        EXPECT_EQ(x->as<double>({"t5"}), 1);
    }
    // 20000 single keys and 20000 pairs. The second values for s7 and s8 reuse their keys and add
    // none.
    EXPECT_EQ(engine.find_layer("A")->find_attribute("X")->states(false).size(), 2 * states);
}

TEST(ExpansionBudget, LongPathsCountByTheirBytes) {
    // 2^16 declarations, within the declaration budget of the 517-byte
    // file, but each with a path of 217 names: refused by the bytes.
    std::string source;
    for (int i = 0; i < 200; ++i) source += "a/";
    for (int i = 0; i < 16; ++i) source += "(a, b)/";
    source += "x: 1\n";
    TempDir tree;
    tree.write("long.wdr", source);
    tree.write("fine.wdr", "Fine/(a, b)/(c, d).(e, f): 1\n");
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    const std::string path = tree.path("long.wdr");
    // Confirms that the number of declarations stays within its own budget, so the refusal checked
    // next can come only from the bytes. At 217 names of one letter, each with a separator, a
    // record takes 434 bytes, and 65536 of them about 28 million.
    EXPECT_LE(lowering_size(loader_test::parse(source)), limits::max_declarations(source.size()));
    EXPECT_EQ(log.lines(), (Lines{"engine: " + path + ": Failed to load file.",
                                  "loader: " + path + ": Found name alternatives that expand to more than " +
                                      std::to_string(limits::max_lowering_bytes(source.size())) +
                                      " bytes of declaration names."}));
    ASSERT_EQ(engine.root()->children().size(), 1u);
    ASSERT_NE(engine.find_layer("Fine/b"), nullptr);
    // Two alternatives before the dot and two after it give four attributes in each of Fine/a and
    // Fine/b. The refused neighbour has not affected this file.
    EXPECT_EQ(engine.find_layer("Fine/b")->attributes().size(), 4u);
}

TEST(ExpansionBudget, CostBoundsTheBytesOfEveryRecord) {
    using loader_test::parse;
    EXPECT_EQ(lowering_cost(parse("")), 0u);
    // The bytes of each record's path and name, one more per record; the
    // cost may count a separator after every text, so it is at most twice that.
    const auto produced = [](const WLayerNode& root) {
        std::uint64_t bytes = 0;
        for (const auto& node : root.attributes) {
            for (const auto& record : expand_declaration(node.declaration)) {
                // `A/(B, C)` becomes two records of two one-letter names. Each name counts its
                // byte and a separator, so a record takes 4 and both take 8; the cost must lie
                // between 8 and 16.
                for (const auto& name : record.path) bytes += name.size() + 1;
                bytes += record.name.size() + 1;
            }
        }
        return bytes;
    };
    for (const char* source : {"Width: 1\n", "A/(B, C): 1\n", "P/M.(L, R): 1\n", "(Top, Bottom) (Left, Right): 1\n",
                               "(a, b)/(c, , d)/(e f, g).(h, i) j: 1\nk: 2\n"}) {
        const WLayerNode root = parse(source);
        EXPECT_GE(lowering_cost(root), produced(root)) << source;
        EXPECT_LE(lowering_cost(root), 2 * produced(root)) << source;
    }
    // A body is lowered once per record of its layer, its paths relative to that layer.
    EXPECT_EQ(lowering_cost(parse("(A, B):\n    W: 1\n")),
              lowering_cost(parse("(A, B)\n")) + 2 * lowering_cost(parse("W: 1\n")));
    std::string bomb;
    for (int i = 0; i < 70; ++i) bomb += "(a, b) ";
    // Seventy pairs stand for 2^70 records, more than 64 bits can count. The cost has to stay at
    // the largest value, since a wrapped sum could look small enough to pass a budget.
    EXPECT_EQ(lowering_cost(parse(bomb + ": 1\n")), UINT64_MAX);
}

TEST(InheritedCopies, DoublingBasesStopAtTheAllowance) {
    // Each A(k) holds two layers based on A(k-1): 2^39 copies of X asked for.
    std::string source = "A0:\n  X: 1\n";
    for (int k = 1; k < 40; ++k)
        source += "A" + std::to_string(k) + ":\n  a << A" + std::to_string(k - 1) + "\n  b << A" +
                  std::to_string(k - 1) + "\n";
    TempDir tree;
    tree.write("double.wdr", source);
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    const Lines lines = log.lines();
    // One line for the whole load, under the directory and not a file, however many copies are
    // left out. It is there after load_files() alone, so bases are merged during loading.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().starts_with("engine: " + tree.path() + ": Found inheritance that copies more than "))
        << lines.front();
    EXPECT_TRUE(lines.front().ends_with(" objects; the rest is not inherited.")) << lines.front();
    std::vector<WObject*> objects;
    find_children_helper<WObject>(engine.root(), objects, true);
    EXPECT_LT(objects.size(), 2 * limits::max_inherited_copies(200));
    // The first layers got their copies.
    ASSERT_NE(engine.find_layer("A3/b/a/b"), nullptr);
    // `A3/b` is a copy of A2, its `a` a copy of A1 and the `b` in that a copy of A0, which holds
    // X. Copies of copies are thus complete for the small layers.
    EXPECT_EQ(engine.find_layer("A3/b/a/b")->find_attribute("X")->as<double>(), 1);
}

TEST(ManyStates, IndexFollowsRenamesRemovalsAndAppendsOfPerStateValues) {
    // The loader finds per-state values through an index on wide attributes;
    // after each change of the children the values it writes must land where
    // states(false), a plain scan, finds them.
    using loader_test::parse;
    // Root and loader live through all rounds, so the index meets children that were changed since
    // the loader last used it.
    WLayer root;
    WLoader loader(&root);
    std::string first = "X: 0\n";
    // Forty lines over thirty keys: k0 to k9 are written twice.
    for (int i = 0; i < 40; ++i) first += "  @k" + std::to_string(i % 30) + ": " + std::to_string(i) + "\n";
    loader.lower(parse(first));
    WAttribute* x = root.find_attribute("X");
    ASSERT_NE(x, nullptr);
    std::uint32_t seed = 7;
    // The comma first advances the seed, then yields a number below 1000. The fixed start makes
    // each run repeat the same changes. Dropping the low 8 bits helps because they repeat soonest
    // in such a generator.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 1000; };
    for (int round = 0; round < 300; ++round) {
        for (int change = 0; change < 3; ++change) {
            // Fetched again for each change, as the one before may have removed or added a child.
            const auto& children = x->WObject::children();
            WObject* some = children[next() % children.size()].get();
            switch (next() % 4) {
            // The new name may already be in use, so two children can share a key. The loader then
            // has to write to the one that states(false) reports.
            case 0: some->set_object_name("k" + std::to_string(next() % 40)); break;
            case 1: x->destroy_child(some); break;
            case 2: wMake<WAttribute>(x, "k" + std::to_string(next() % 40)); break;
            default: break; // the loader's own appends only
            }
        }
        std::string source = "X: 0\n";
        std::map<std::string, int> written;  // the last value written for each key
        for (int j = 0; j < 3; ++j) {
            // Goes up to k41, while the renames and additions above stop at k39. So k40 and k41
            // come only from the loader, which has to append them when they are missing.
            const std::string key = "k" + std::to_string(next() % 42);
            const int value = round * 10 + j;
            source += "  @" + key + ": " + std::to_string(value) + "\n";
            // A key drawn twice in one round keeps its later value, as the loader is expected to
            // do.
            written[key] = value;
        }
        loader.lower(parse(source));
        const auto states = x->states(false);
        for (const auto& [key, value] : written) {
            ASSERT_TRUE(states.count(key)) << round << " " << key;
            EXPECT_EQ(states.at(key)->as<double>(), value) << round << " " << key;
        }
    }
}

TEST(LinkChain, CycleChecksAgreeWithFollowingTheChain) {
    // Random link graphs resolved in tree order: a link is cyclic exactly
    // when its target's chain, as resolved so far, comes back to it.
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::uint32_t state = seed;
        const auto next = [&state](std::uint32_t bound) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        const std::uint32_t count = 2 + next(60);
        std::vector<std::uint32_t> target(count);
        std::string source;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Below count, so each link names an attribute that exists. It may be the attribute
            // itself, the shortest cycle there is.
            target[i] = next(count);
            source += "a" + std::to_string(i) + ": a" + std::to_string(target[i]) + "\n";
        }
        TempDir tree;
        tree.write("links.wdr", source);
        LogCapture log;
        WEngine engine;
        engine.load_files(tree.path(), "");
        engine.resolve_links();
        // The same walk, written out: resolved[i] is a's target once resolved.
        std::vector<int> resolved(count, -1);
        for (std::uint32_t i = 0; i < count; ++i) {
            bool cyclic = false;
            // Follows only links resolved so far; -1 ends the walk. With `a0: a1` and `a1: a0`, a0
            // finds a1 still open and is resolved. Then a1 goes to a0 and from there back to
            // itself, so only a1 is cyclic.
            for (int at = static_cast<int>(target[i]); at >= 0; at = resolved[static_cast<std::size_t>(at)]) {
                if (at == static_cast<int>(i)) {
                    cyclic = true;
                    break;
                }
            }
            // A cyclic link keeps -1. So resolved links never form a ring, and the walk above
            // always comes to an end.
            if (!cyclic) resolved[i] = static_cast<int>(target[i]);
            const WLink* link = engine.root()->find_attribute("a" + std::to_string(i))->link();
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->cyclic, cyclic) << seed << " a" << i;
            // A cyclic link must be left without a target, and a link that is not cyclic must have
            // one.
            EXPECT_EQ(link->target == nullptr, cyclic) << seed << " a" << i;
        }
    }
}

TEST(LinkChain, ManyDependentsOfALongChainKeepItsValueWhenItGoes) {
    // a0 -> a1 -> ... -> a(n) = 1, and d0 ... d(n-1) all linked to a0.
    const std::size_t length = 20000;
    std::string source;
    for (std::size_t i = 0; i < length; ++i)
        source += "a" + std::to_string(i) + ": a" + std::to_string(i + 1) + "\n";
    source += "a" + std::to_string(length) + ": 1\n";
    for (std::size_t i = 0; i < length; ++i) source += "d" + std::to_string(i) + ": a0\n";
    TempDir tree;
    tree.write("fan.wdr", source);
    LogCapture log;
    WEngine engine;
    engine.load_files(tree.path(), "");
    engine.resolve_links();
    WLayer* root = engine.root();
    // A listener that changes the chain's end while the links break: the
    // dependents after it keep the new value.
    root->find_attribute("d1")->on_link_change([root] { root->find_attribute("a" + std::to_string(length))->set_value(5); });
    // Breaks 20000 links at once, while a1 and the attributes after it stay in the tree and can
    // still change.
    root->destroy_child(root->find_attribute("a0"));
    for (std::size_t i = 0; i < length; ++i) {
        const WAttribute* dependent = root->find_attribute("d" + std::to_string(i));
        ASSERT_EQ(dependent->link(), nullptr) << i;
        // The links break in order. d0 and d1 have taken over 1 before the listener on d1 sets the
        // end to 5; d2 and later ones are still linked at that moment and must end with 5.
        ASSERT_EQ(dependent->as<double>(), i < 2 ? 1 : 5) << i;
    }
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
