// The reference under docs/ must say what the code does: each check collects
// names and texts from the code (through the libraries or by scanning the
// sources) and looks for them in the documentation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "language/wengine.h"
#include "language/wlexer.h"
#include "language/wparser.h"
#include "model/tpatch.h"
#include "model/tstyle.h"
#include "model/ttheme.h"
#include "source_scan.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "update/tupdate.h"

namespace {

namespace fs = std::filesystem;
using docs_check::Token;
using docs_check::TokenKind;

// Fixed by a macro at compile time, so the checks need not search for the source tree when they
// run.
const fs::path source_root = TAVRIN_SOURCE_DIR;

std::string doc(const std::string& name)
{
    const fs::path path = source_root / "docs" / name;
    // A missing page fails here and then reads as empty text, so later lookups in it fail too.
    // ASSERT_TRUE would not compile in a function that returns a value.
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    return docs_check::read_text(path);
}

std::string all_docs()
{
    std::string text;
    // Takes the pages directly in docs/, not in its subdirectories. Their order is unspecified,
    // which does not matter for a text search.
    for (const auto& entry : fs::directory_iterator(source_root / "docs")) {
        if (entry.path().extension() == ".md")
            text += docs_check::read_text(entry.path());
    }
    return text;
}

// Looks for the name as a whole code span, case included: a page that has Checked in plain prose,
// or inside a longer span, does not count.
bool mentions_code(const std::string& text, const std::string& name)
{
    return text.find("`" + name + "`") != std::string::npos;
}

std::vector<Token> tokens_of(const fs::path& file)
{
    return docs_check::tokenize(docs_check::read_text(file));
}

// ---- attributes

// The names in the first column of the attribute table, between its markers.
std::set<std::string> documented_attributes()
{
    const std::string text = doc("attributes.md");
    const std::string begin = "<!-- attribute-table:begin -->";
    const auto start = text.find(begin);
    const auto end = text.find("<!-- attribute-table:end -->");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    std::set<std::string> names;
    // Both markers are needed: with the end missing, npos as the bound would let the loop below
    // run through the rest of the page.
    if (start == std::string::npos || end == std::string::npos)
        return names;
    std::size_t line = start;
    // A row counts when its first cell opens with a backtick, which leaves out the heading and the
    // rule under it. For a row with width in that cell and the line end at 0, open is 3, close is
    // 9, and substr(4, 5) gives "width". The search goes on from close and needs a new line end,
    // so later columns add nothing.
    while ((line = text.find("\n| `", line)) != std::string::npos && line < end) {
        const auto open = line + 3;
        const auto close = text.find('`', open + 1);
        names.insert(text.substr(open + 1, close - open - 1));
        line = close;
    }
    return names;
}

// One half of a check in both directions: a name that style resolution reads but the table lacks
// fails here, and the next test covers the reverse.
TEST(AttributeReference, EveryAttributeStyleResolutionReadsIsInTheTable)
{
    const std::set<std::string> documented = documented_attributes();
    for (const std::string_view name : Tavrin::style_attribute_names())
        EXPECT_TRUE(documented.count(std::string(name))) << "not in docs/attributes.md: " << name;
}

TEST(AttributeReference, EveryNameInTheTableIsRead)
{
    std::set<std::string> read;
    for (const std::string_view name : Tavrin::style_attribute_names())
        read.insert(std::string(name));
    const std::set<std::string> documented = documented_attributes();
    // Both sides are sets, so a name listed twice in the table does not change the count.
    EXPECT_EQ(documented.size(), read.size());
    for (const std::string& name : documented)
        EXPECT_TRUE(read.count(name)) << "docs/attributes.md lists an attribute nothing reads: " << name;
}

// ---- language messages

bool is_message_call(const std::string& name)
{
    // These are compared with identifiers that stand before an opening parenthesis; the report
    // prefix takes in a whole family of functions without naming each.
    return name == "log" || name == "unexpected" || name == "add_error_token" || name.starts_with("report");
}

bool opens_message(const std::string& literal)
{
    // Matches at the start of the literal and with this exact case, so a text that merely contains
    // one of these words is not taken for a message.
    for (const char* opener : {"Found ", "Expected ", "Failed ", "engine: ", "loader: ", "lexer: ", "parser: "}) {
        if (literal.starts_with(opener))
            return true;
    }
    return false;
}

// Every literal that the language library makes messages of: the arguments of its
// log and error calls, what it writes to the standard streams, and any literal
// that reads like the start of a message (kept in a constant, say).
std::set<std::string> language_message_pieces()
{
    std::set<std::string> pieces;
    for (const fs::path& file : docs_check::source_files(source_root, {"language"})) {
        const std::vector<Token> tokens = tokens_of(file);
        std::vector<std::string> literals = docs_check::call_literals(tokens, is_message_call);
        // One literal can be found by more than one of the three searches; the set of pieces
        // removes the repeats.
        for (std::string& literal : docs_check::stream_literals(tokens, {"cerr", "cout"}))
            literals.push_back(std::move(literal));
        for (const Token& token : tokens) {
            if (token.kind == TokenKind::Literal && opens_message(token.text))
                literals.push_back(token.text);
        }
        for (const std::string& literal : literals) {
            // A message put together at run time is searched for by its fixed parts: "Found " is
            // stored as "Found", and a part without a letter is dropped.
            for (std::string& piece : docs_check::searchable_pieces(literal))
                pieces.insert(std::move(piece));
        }
    }
    return pieces;
}

TEST(LanguageGuide, TheScanFindsTheKnownMessages)
{
    const std::set<std::string> pieces = language_message_pieces();
    // Guards the test below, which would pass with nothing to check if the scan stopped finding
    // messages.
    EXPECT_GT(pieces.size(), 40u);
    for (const char* known : {"Found tab in indentation; indent with spaces instead.", "Expected a name.",
                              "engine: ", "wendra.", "read_file", "unresolved", "cyclic"}) {
        // The known texts go through the same cutting as the scanned ones, since "engine: " is
        // stored without its trailing space. Each must hold a letter, or front() would have no
        // piece to return.
        EXPECT_TRUE(pieces.count(docs_check::searchable_pieces(known).front())) << known;
    }
}

TEST(LanguageGuide, EveryMessageTextTheLanguageLogsIsInTheGuide)
{
    // The pieces are looked for as plain text anywhere in the page, not as code spans, because a
    // message may be quoted there as part of a longer line.
    const std::string guide = doc("language.md");
    for (const std::string& piece : language_message_pieces())
        EXPECT_NE(guide.find(piece), std::string::npos) << "not in docs/language.md: \"" << piece << "\"";
}

TEST(LanguageGuide, NamesTheTokensAndBlocksThatMessagesMention)
{
    const std::string guide = doc("language.md");
    // The names come from describe and to_string themselves, so a changed name fails until the
    // guide follows. The cast passes 1000 without naming an enumerator, and the answer for it must
    // be in the guide too.
    for (const auto type : {Wendra::WTokenType::INDENT, Wendra::WTokenType::DEDENT, Wendra::WTokenType::NEWLINE,
                            Wendra::WTokenType::ENDFILE, Wendra::WTokenType::ERROR,
                            static_cast<Wendra::WTokenType>(1000)}) {
        const std::string name = Wendra::describe(Wendra::WToken{"", type, 1});
        EXPECT_TRUE(mentions_code(guide, name)) << name;
    }
    for (const auto context : {Wendra::WParser::WBlockContext::LAYER_DEFINITION,
                               Wendra::WParser::WBlockContext::STATE_SET, Wendra::WParser::WBlockContext::GROUP_SET}) {
        const std::string name = Wendra::to_string(context);
        EXPECT_TRUE(mentions_code(guide, name)) << name;
    }
}

// ---- kinds, states, binds, events, themes

TEST(KindsReference, ListsEveryKindNameAndItsJsonName)
{
    const std::string text = doc("kinds-states-events.md");
    std::set<std::string> names;
    for (const fs::path& file : docs_check::source_files(source_root, {"model"})) {
        const std::vector<Token> tokens = tokens_of(file);
        // The kind table: {"Check Box", NodeKind::CheckBox}.
        for (std::size_t i = 1; i + 2 < tokens.size(); ++i) {
            // Four tokens in a row must match: an opening brace, a literal, a comma and NodeKind.
            // The loop bounds keep i - 1 and i + 2 inside the list. An entry that puts a namespace
            // before NodeKind would not be found.
            if (tokens[i].kind == TokenKind::Literal && tokens[i - 1].text == "{" && tokens[i + 1].text == "," &&
                tokens[i + 2].text == "NodeKind")
                names.insert(tokens[i].text);
        }
    }
    // An exact count, so a new kind has to be counted here, and a table written in another form
    // cannot go unnoticed.
    EXPECT_EQ(names.size(), 14u);
    for (const std::string& name : names)
        EXPECT_TRUE(mentions_code(text, name)) << "kind name not in docs/kinds-states-events.md: " << name;
    // Walks the enum by number, which needs values without gaps from 0 and ComboBox as the last
    // kind; a kind placed after it has to become the new bound.
    for (int kind = 0; kind <= static_cast<int>(Tavrin::NodeKind::ComboBox); ++kind) {
        const std::string json = Tavrin::node_kind_json_name(static_cast<Tavrin::NodeKind>(kind));
        EXPECT_TRUE(mentions_code(text, json)) << json;
    }
}

// States are also put into containers directly, so plain container calls are included. That
// gathers unrelated literals as well, which is_state_name then sorts out.
bool is_state_call(const std::string& name)
{
    return name == "set_state" || name == "has_state" || name == "toggle_state" || name == "emplace_back" ||
           name == "insert" || name == "erase";
}

bool is_state_name(const std::string& text)
{
    // The empty test comes first because front() needs a character. "Narrow" passes; "click" fails
    // on its small first letter and "List:" on the colon.
    return !text.empty() && std::isupper(static_cast<unsigned char>(text.front())) != 0 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

TEST(KindsReference, ListsTheStatesTheSystemSets)
{
    const std::string text = doc("kinds-states-events.md");
    std::set<std::string> states;
    for (const fs::path& file : docs_check::source_files(source_root, {"model", "host"})) {
        // call_literals returns copies of the texts, so the temporary token list may be gone by
        // the time the loop body runs.
        for (const std::string& literal : docs_check::call_literals(tokens_of(file), is_state_call)) {
            if (is_state_name(literal))
                states.insert(literal);
        }
    }
    // A few states that must turn up, so that a scan gone blind fails instead of leaving the loop
    // below empty.
    for (const char* known : {"Narrow", "Checked", "First", "Desktop"})
        EXPECT_TRUE(states.count(known)) << known;
    for (const std::string& state : states)
        EXPECT_TRUE(mentions_code(text, state)) << "state not in docs/kinds-states-events.md: " << state;
}

// The Bind entries, the dispatch prefixes, the intents and the theme members
// that the model tests texts against.
TEST(KindsReference, ListsEveryBindEntryAndEventText)
{
    // All pages are searched together, since a word found in the model may be explained on any of
    // them.
    const std::string text = all_docs();
    std::set<std::string> words;
    for (const fs::path& file : docs_check::source_files(source_root, {"model"})) {
        const std::vector<Token> tokens = tokens_of(file);
        // Takes a literal on the right of ==; one on the left, or one after !=, is not collected.
        for (const std::string& literal : docs_check::compared_literals(tokens))
            words.insert(literal);
        // The scanner yields the bare function name, so this matches the member call and also
        // helpers whose name ends the same way.
        for (const std::string& literal :
             docs_check::call_literals(tokens, [](const std::string& call) { return call.ends_with("starts_with"); }))
            words.insert(literal);
    }
    for (const char* known : {"ThemeList", "List:", "State:", "input:", "click"})
        EXPECT_TRUE(words.count(known)) << known;
    for (const std::string& word : words) {
        // An empty literal is skipped here too, because none_of is true for an empty range.
        if (std::none_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            continue;  // a number's text, as in the gradient writer
        // A prefix may also be shown with something after it: a code span that opens with a quote
        // and input: counts for "input:", whatever follows.
        EXPECT_TRUE(mentions_code(text, word) || text.find("`" + word + "` +") != std::string::npos ||
                    text.find("`\"" + word) != std::string::npos)
            << "not in docs/: " << word;
    }
}

TEST(ThemeReference, ListsTheStandardKeysWithTheirDefaults)
{
    const std::string text = doc("themes.md");
    for (const auto& [key, fallback] : Tavrin::TTheme::canonical_defaults()) {
        EXPECT_TRUE(mentions_code(text, key)) << key;
        // A default that is not a string has just its key checked. For a string the page must show
        // the value with its quotes inside the code span, so red would have to appear as "red".
        if (const auto* colour = std::get_if<std::string>(&fallback)) {
            EXPECT_TRUE(mentions_code(text, "\"" + *colour + "\"")) << key;
        }
    }
}

// ---- limits

// The bounds live in headers named for them (language/wlimits.h, ...); each such
// header and each value it declares is named in docs/limits.md.
TEST(LimitsReference, NamesEveryLimitHeaderAndValue)
{
    const std::string text = doc("limits.md");
    const std::vector<std::string> directories = {"language", "model", "svg", "update", "desktop", "host"};
    for (const fs::path& file : docs_check::source_files(source_root, directories)) {
        // The file name alone decides, at any depth below the listed directories; a bound declared
        // in another header is not looked at.
        if (file.filename().string().find("limits") == std::string::npos || file.extension() != ".h")
            continue;
        // generic_string writes forward slashes on every platform, so the path matches the page on
        // Windows as well.
        const std::string relative = fs::relative(file, source_root).generic_string();
        EXPECT_TRUE(mentions_code(text, relative)) << "limit header not in docs/limits.md: " << relative;
        // A constant that is used again further down in its header counts as a helper and is not
        // asked for.
        for (const std::string& name : docs_check::declared_constants(tokens_of(file)))
            EXPECT_TRUE(mentions_code(text, name)) << "limit not in docs/limits.md: " << relative << ": " << name;
    }
}

// ---- examples

// The contents of the code blocks fenced as ```language in one page.
std::vector<std::string> code_blocks(const std::string& page, const std::string& language)
{
    const std::string text = doc(page);
    // The fence must start a line and carry just the language. The language must not be empty, or
    // a closing fence would look like an opening one.
    const std::string open = "\n```" + language + "\n";
    std::vector<std::string> blocks;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        const std::size_t start = at + open.size();
        // Starting one character back, at the line end of the opening fence, lets an empty block
        // find its close. With a json fence at 0 and {} as content, start is 9 and end is 11, so
        // the block is the three characters from 9, line end included.
        const std::size_t end = text.find("\n```\n", start - 1);
        // A fence that is never closed ends the search; the blocks before it are kept.
        if (end == std::string::npos)
            break;
        blocks.push_back(text.substr(start, end + 1 - start));
        at = end;
    }
    return blocks;
}

// Each Wendra example loads next to the stock definitions without a message:
// no syntax error and no link that finds nothing.
TEST(Examples, EveryWendraExampleLoadsCleanly)
{
    std::size_t examples = 0;
    for (const char* page : {"language.md", "attributes.md", "kinds-states-events.md", "themes.md", "host.md"}) {
        for (const std::string& block : code_blocks(page, "wendra")) {
            ++examples;
            // Directory, log and engine are new for each example, so one example cannot lean on
            // the definitions of another.
            TavrinTest::TempDir dir;
            dir.write("example.wdr", block);
            TavrinTest::LogCapture log;
            Wendra::WEngine engine;
            engine.load_files((source_root / "styles" / "widgets").string(), "Tavrin");
            engine.load_files((source_root / "styles" / "mounts").string(), "");
            engine.load_files(dir.path(), "");
            // Links are resolved once all three loads are done, because an example may refer to
            // the stock definitions.
            engine.resolve_links();
            // The streamed message is evaluated only when the expectation fails, so front() is
            // never called on an empty list.
            EXPECT_TRUE(TavrinTest::LogCapture::lines().empty())
                << page << " example:\n" << block << "logged: " << TavrinTest::LogCapture::lines().front();
        }
    }
    // Keeps the test from passing on no examples, as it would if the fences were written
    // differently.
    EXPECT_GT(examples, 15u);
}

// The worked example is the application the install test builds, file for file.
TEST(Examples, TheWorkedExampleIsTheMinimalApplication)
{
    const std::string page = doc("getting-started.md");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source_root / "examples" / "minimal")) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string relative = fs::relative(entry.path(), source_root).generic_string();
        EXPECT_TRUE(mentions_code(page, relative)) << relative;
        // The file's whole text must stand between a line end and a closing fence, so a single
        // changed character fails. The file has to end with a line end for that fence to start its
        // own line.
        EXPECT_NE(page.find("\n" + docs_check::read_text(entry.path()) + "```\n"), std::string::npos)
            << relative << " is not in docs/getting-started.md as it is";
    }
    // Fails when a file is added or removed, so that the page is looked at again.
    EXPECT_EQ(files, 3u);
}

TEST(Examples, TheThemeExampleIsATheme)
{
    const std::vector<std::string> blocks = code_blocks("themes.md", "json");
    // An assertion and not an expectation, because front() below needs a block; a second json
    // block on the page would leave open which one is the theme.
    ASSERT_EQ(blocks.size(), 1u);
    Tavrin::TTheme theme;
    ASSERT_TRUE(Tavrin::parse_theme_json(blocks.front(), theme));
    EXPECT_TRUE(mentions_code(doc("themes.md"), theme.display_id())) << theme.display_id();
    // The example must give a value for each standard key, so a key added to the defaults has to
    // be added to the page's theme too.
    for (const auto& [key, fallback] : Tavrin::TTheme::canonical_defaults())
        EXPECT_TRUE(theme.value(key).has_value()) << key;
}

TEST(Examples, TheManifestExampleOffersItsDownload)
{
    const std::vector<std::string> blocks = code_blocks("host.md", "json");
    ASSERT_EQ(blocks.size(), 1u);
    Tavrin::UpdateResult result;
    ASSERT_TRUE(Tavrin::parse_update_manifest(blocks.front(), "linux-x86_64", result)) << result.error;
    EXPECT_FALSE(result.notes_url.empty());
    // The download must have an address of its own and not just repeat the page's.
    EXPECT_NE(result.download_url, result.download_page);
}

// ---- host environment

bool reads_environment(const std::string& name)
{
    // The qEnvironmentVariable prefix also covers Qt's variants that test for a variable or read
    // it as a number. qputenv counts although it writes.
    return name == "getenv" || name == "secure_getenv" || name == "qgetenv" || name == "qputenv" ||
           name.starts_with("qEnvironmentVariable") || name == "env_int";
}

bool looks_like_variable(const std::string& text)
{
    // The whole literal must be a name: "TAVRIN_WIDTH" passes, while "TAVRIN_WIDTH=800" fails on
    // the equals sign.
    return (text.starts_with("TAVRIN_") || text.starts_with("QT_")) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(c) || c == '_'; });
}

std::set<std::string> environment_variables()
{
    std::set<std::string> names;
    const std::vector<std::string> directories = {"language", "model", "svg", "update", "desktop", "host", "demo"};
    for (const fs::path& file : docs_check::source_files(source_root, directories)) {
        const std::vector<Token> tokens = tokens_of(file);
        // The name is the first argument: getenv("X"), qEnvironmentVariable("X", fallback).
        for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
            // A direct read gives its name whatever the prefix, so getenv("HOME") would add HOME.
            // A fallback in second place is not taken.
            if (tokens[i].kind == TokenKind::Identifier && reads_environment(tokens[i].text) &&
                tokens[i + 1].text == "(" && tokens[i + 2].kind == TokenKind::Literal)
                names.insert(tokens[i + 2].text);
        }
        for (const Token& token : tokens) {
            // Finds names that reach the read through a constant or a table, where no literal
            // follows the call; these are known by prefix alone.
            if (token.kind == TokenKind::Literal && looks_like_variable(token.text))
                names.insert(token.text);
        }
    }
    return names;
}

TEST(HostReference, ListsEveryEnvironmentVariableTheCodeReads)
{
    const std::set<std::string> names = environment_variables();
    // Names the scan must find, so that an empty result cannot pass for complete documentation.
    for (const char* known : {"TAVRIN_THEME", "TAVRIN_THEME_DIR", "TAVRIN_WIDTH", "TAVRIN_UPDATE_URL", "TAVRIN_SHOT2"})
        EXPECT_TRUE(names.count(known)) << known;
    const std::string text = doc("host.md");
    for (const std::string& name : names)
        EXPECT_TRUE(mentions_code(text, name)) << "not in docs/host.md: " << name;
}

TEST(Readme, LinksTheDocumentation)
{
    const std::string readme = docs_check::read_text(source_root / "README.md");
    // The way to a page has two steps: the top README names the index in docs/, and the index
    // names each page.
    EXPECT_NE(readme.find("docs/README.md"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(source_root / "docs")) {
        // The index need not list itself. Pages in subdirectories of docs/ are not visited.
        if (entry.path().extension() == ".md" && entry.path().filename() != "README.md") {
            EXPECT_NE(doc("README.md").find(entry.path().filename().string()), std::string::npos)
                << entry.path().filename();
        }
    }
}

}  // namespace
