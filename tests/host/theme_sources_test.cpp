/*
 * Runs install_theme_sources() against a real TApp, real files in temporary directories and a
 * redirected QSettings store. A test first writes theme files and the saved directory list, and
 * sets TAVRIN_THEME_DIR if it needs it, then installs, because the install reads them. Results are
 * read back from the app's theme map, the published "themeSources" list and the
 * "themes/directories" setting, which are checked against each other. User actions afterwards go
 * through app.default_list_action, and the tests that add a directory also answer a file dialog.
 */
#include "host/theme_sources.h"
#include "host/limits.h"

#include "http_qt_support.h"
#include "model/tapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Tavrin::ListEntry;
using Tavrin::TApp;

namespace {

// The app's id for such a theme is the name followed by the publisher in parentheses, so
// theme_json("Alpha", "T") is looked up as "Alpha (T)". Nothing is escaped: a quote or backslash
// in either argument would break the JSON.
std::string theme_json(const std::string& name, const std::string& publisher)
{
    return "{\"" + name + "\": {\"_meta\": {\"publisher\": \"" + publisher +
           "\"}, \"Primary\": \"#101010\"}}";
}

struct ThemeSourcesFixture : ::testing::Test {
    TApp app;
    QTemporaryDir settings_dir;
    QTemporaryDir base;
    // One snapshot per publication. app.lists shows just the latest state, so a count of
    // publications has to come from here.
    std::vector<std::vector<ListEntry>> publications;
    // Stays empty unless a test installs theme_changed_handler itself.
    std::vector<std::string> theme_changes;
    // qgetenv() returns an empty array for an unset variable as well as for an empty one, so the
    // flag below is needed to restore the difference.
    QByteArray saved_env;
    bool env_was_set = false;

    void SetUp() override
    {
        ASSERT_TRUE(settings_dir.isValid());
        ASSERT_TRUE(base.isValid());
        // Settings go to a directory of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        // setPath() affects QSettings objects created after it, so it has to run before a test
        // builds its first one.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
        // A QSettings built without arguments takes its organization and application from these
        // names. They make the helpers below and the installed code meet in the same store.
        QCoreApplication::setOrganizationName("tavrin-tests");
        QCoreApplication::setApplicationName("theme-sources");
        env_was_set = qEnvironmentVariableIsSet("TAVRIN_THEME_DIR");
        saved_env = qgetenv("TAVRIN_THEME_DIR");
        // A value inherited from the shell would add one more directory to the lists the tests
        // compare.
        qunsetenv("TAVRIN_THEME_DIR");
        // Registered before any test installs, so that the publications made during the install
        // are counted too.
        app.list_handlers["themeSources"] = [this](const std::vector<ListEntry>& entries) {
            publications.push_back(entries);
        };
    }

    void TearDown() override
    {
        if (env_was_set) {
            qputenv("TAVRIN_THEME_DIR", saved_env);
        } else {
            // A test may have set the variable itself, so it is cleared even though it was unset
            // at the start.
            qunsetenv("TAVRIN_THEME_DIR");
        }
    }

    // A path below the temporary base; the directory is made unless asked otherwise.
    std::string dir(const std::string& name, bool create = true)
    {
        const QString path = base.filePath(QString::fromStdString(name));
        if (create) {
            EXPECT_TRUE(QDir().mkpath(path));
        }
        return path.toStdString();
    }

    // Returns void because ASSERT_TRUE can leave the function early. The relative path may name
    // subfolders, which are created first. The file is closed when the function returns, so its
    // content is in place before the install reads it.
    void write(const std::string& directory, const std::string& relative, const std::string& text)
    {
        const QString path = QString::fromStdString(directory + "/" + relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
    }

    std::string theme_dir(const std::string& name, const std::string& theme)
    {
        std::string path = dir(name);
        write(path, "theme.json", theme_json(theme, "T"));
        return path;
    }

    // Keeps the given order, which lets a test save paths unsorted and see the install rewrite
    // them.
    void save_setting(const std::vector<std::string>& paths)
    {
        QStringList list;
        for (const auto& path : paths) {
            list << QString::fromStdString(path);
        }
        QSettings().setValue("themes/directories", list);
    }

    // A missing key and an empty list both come back as an empty vector.
    std::vector<std::string> setting() const
    {
        std::vector<std::string> out;
        for (const QString& path : QSettings().value("themes/directories").toStringList()) {
            out.push_back(path.toStdString());
        }
        return out;
    }

    // (id, label) of each published entry.
    std::vector<std::pair<std::string, std::string>> listed() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        // A list that was never published gives the same empty result as one published empty. A
        // test that cares about the difference has to look at app.lists or publications.
        const auto found = app.lists.find("themeSources");
        if (found == app.lists.end()) {
            return out;
        }
        for (const ListEntry& entry : found->second) {
            // The label must be the sole field. If it is absent, "?" makes the later comparison
            // fail with a readable difference instead of at() throwing.
            EXPECT_EQ(entry.fields.size(), 1u);
            out.emplace_back(entry.id, entry.fields.count("label") ? entry.fields.at("label") : "?");
        }
        return out;
    }

    bool has_theme(const std::string& id) const { return app.themes.count(id) != 0; }

    void act(const std::string& id, const std::string& action, const std::string& list = "themeSources")
    {
        // Calling an empty std::function would throw, so a missing handler is reported as a test
        // failure first.
        ASSERT_TRUE(app.default_list_action);
        app.default_list_action(list, id, action);
    }
};

using Listed = std::vector<std::pair<std::string, std::string>>;

TEST_F(ThemeSourcesFixture, SavedDirectoriesLoadAndAreRewrittenInKeyOrder)
{
    const std::string beta = theme_dir("beta", "Beta");
    const std::string alpha = theme_dir("alpha", "Alpha");
    // Saved as beta, alpha. The keys are "dir:" plus the path, so alpha sorts first in both the
    // setting and the list.
    save_setting({beta, alpha});
    Tavrin::install_theme_sources(app);
    EXPECT_EQ(setting(), (std::vector<std::string>{alpha, beta}));
    EXPECT_EQ(listed(), (Listed{{"dir:" + alpha, "alpha"}, {"dir:" + beta, "beta"}}));
    EXPECT_TRUE(has_theme("Alpha (T)"));
    EXPECT_TRUE(has_theme("Beta (T)"));
    // Each added directory publishes, then the installer once more.
    EXPECT_EQ(publications.size(), 3u);
    EXPECT_EQ(publications.back().size(), 2u);
}

TEST_F(ThemeSourcesFixture, NothingConfiguredPublishesAnEmptyList)
{
    Tavrin::install_theme_sources(app);
    // An empty configuration still publishes once, so the list exists in app.lists, which listed()
    // alone could not show.
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_TRUE(publications[0].empty());
    EXPECT_TRUE(app.lists.count("themeSources"));
    EXPECT_TRUE(setting().empty());
}

TEST_F(ThemeSourcesFixture, PathEndingInSlashIsKeptAndLabelledWhole)
{
    // The path is not normalised: id, label and setting all keep the slash. A label is otherwise
    // the last path component, as "alpha" for ".../alpha", but after a final slash that component
    // is empty and the whole path is shown.
    const std::string path = theme_dir("slashed", "Slashed") + "/";
    save_setting({path});
    Tavrin::install_theme_sources(app);
    EXPECT_EQ(listed(), (Listed{{"dir:" + path, path}}));
    EXPECT_EQ(setting(), (std::vector<std::string>{path}));
    EXPECT_TRUE(has_theme("Slashed (T)"));
}

TEST_F(ThemeSourcesFixture, JsonFilesAtAnyDepthIgnoringCaseButNotHidden)
{
    const std::string path = dir("mixed");
    // Each file tests one rule: nested folders and an upper-case suffix are accepted, while a
    // hidden file, a file in a hidden folder and another suffix are passed over although their
    // content is a valid theme.
    write(path, "sub/deeper/theme.JSON", theme_json("Deep", "T"));
    write(path, ".hidden.json", theme_json("Hidden", "T"));
    write(path, ".secret/inside.json", theme_json("Secret", "T"));
    write(path, "notes.txt", theme_json("Text", "T"));
    // Cut off in mid-object, so it does not parse. The install must carry on with the other files.
    write(path, "broken.json", "{\"Broken\": ");
    write(path, "empty.json", "{}");
    save_setting({path});
    Tavrin::install_theme_sources(app);
    std::vector<std::string> ids;
    for (const auto& [id, theme] : app.themes) {
        ids.push_back(id);
    }
    // Comparing the complete id list catches any of the other files slipping through, without a
    // check for each.
    EXPECT_EQ(ids, (std::vector<std::string>{"Deep (T)"}));
    EXPECT_EQ(listed(), (Listed{{"dir:" + path, "mixed"}}));
}

// Splits at newlines and drops whatever follows the last one: "a\nb\nc" gives "a" and "b". A
// message is therefore seen only if it ends with a newline.
std::vector<std::string> stderr_lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST_F(ThemeSourcesFixture, ThemeFilesOverTheSizeLimitAreSkippedAndNamed)
{
    const std::string path = dir("sizes");
    std::string fits = theme_json("Fits", "T");
    // Spaces after the closing brace are legal JSON, so both files parse and differ only in size:
    // one is exactly at the limit, which is still accepted, the other one byte above.
    fits.resize(Tavrin::limits::theme_file_bytes, ' ');
    std::string over = theme_json("Over", "T");
    over.resize(Tavrin::limits::theme_file_bytes + 1, ' ');
    write(path, "fits.json", fits);
    write(path, "over.json", over);
    save_setting({path});
    ::testing::internal::CaptureStderr();
    Tavrin::install_theme_sources(app);
    const std::vector<std::string> said = stderr_lines(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(has_theme("Fits (T)"));
    EXPECT_FALSE(has_theme("Over (T)"));
    // The number is spelled out in the expected text, so a change to limits::theme_file_bytes
    // needs a change here as well. The exact comparison also shows that the file at the limit
    // causes no message.
    EXPECT_EQ(said, (std::vector<std::string>{"Tavrin: theme file over 1048576 bytes skipped: " + path +
                                              "/over.json"}));
}

TEST_F(ThemeSourcesFixture, FoldersBelowTheDepthLimitAreNotSearched)
{
    const std::string path = dir("deep");
    std::string folders;
    // Builds one chain of nested folders with a theme in each. With the limit at 8, the files run
    // from d1/theme.json to d1/.../d9/theme.json, and a file's level is the number of folders
    // between it and the saved directory.
    for (int level = 1; level <= Tavrin::limits::theme_walk_depth + 1; ++level) {
        folders += "d" + std::to_string(level) + "/";
        write(path, folders + "theme.json", theme_json("Level " + std::to_string(level), "T"));
    }
    save_setting({path});
    ::testing::internal::CaptureStderr();
    Tavrin::install_theme_sources(app);
    const std::vector<std::string> said = stderr_lines(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(has_theme("Level 1 (T)"));
    EXPECT_TRUE(has_theme("Level " + std::to_string(Tavrin::limits::theme_walk_depth) + " (T)"));
    EXPECT_FALSE(has_theme("Level " + std::to_string(Tavrin::limits::theme_walk_depth + 1) + " (T)"));
    // Reaching the limit is reported but is no failure: levels 1 to 8 stay loaded and the
    // directory stays listed.
    EXPECT_EQ(said, (std::vector<std::string>{"Tavrin: theme directory " + path +
                                              ": folders more than 8 levels down not searched"}));
    EXPECT_EQ(listed(), (Listed{{"dir:" + path, "deep"}}));
}

TEST_F(ThemeSourcesFixture, TheWalkStopsAfterTheEntryLimit)
{
    // One entry more than the limit, every one a theme: exactly the limit is loaded.
    const std::string path = dir("many");
    const int files = Tavrin::limits::theme_walk_entries + 1;
    for (int i = 0; i < files; ++i) {
        write(path, "t" + std::to_string(i) + ".json", theme_json("N" + std::to_string(i), "T"));
    }
    save_setting({path});
    ::testing::internal::CaptureStderr();
    Tavrin::install_theme_sources(app);
    const std::vector<std::string> said = stderr_lines(::testing::internal::GetCapturedStderr());
    // Every file has its own theme name, so the number of ids equals the number of files loaded:
    // 10000 of 10001. Which file is left out is not checked, since it depends on the order of the
    // walk.
    EXPECT_EQ(app.themes.size(), static_cast<std::size_t>(Tavrin::limits::theme_walk_entries));
    EXPECT_EQ(said, (std::vector<std::string>{"Tavrin: theme directory " + path +
                                              ": search stopped after 10000 entries"}));
    EXPECT_EQ(listed(), (Listed{{"dir:" + path, "many"}}));
}

TEST_F(ThemeSourcesFixture, MissingDirectoryIsListedAndSavedWithNoThemes)
{
    // Passing false yields the path without creating the folder. The entry and the saved path must
    // survive although there is nothing to load.
    const std::string missing = dir("not-there", false);
    save_setting({missing});
    Tavrin::install_theme_sources(app);
    EXPECT_EQ(listed(), (Listed{{"dir:" + missing, "not-there"}}));
    EXPECT_EQ(setting(), (std::vector<std::string>{missing}));
    EXPECT_TRUE(app.themes.empty());
}

TEST_F(ThemeSourcesFixture, EmptySavedPathIsSkipped)
{
    const std::string alpha = theme_dir("alpha", "Alpha");
    // The empty path disappears from the rewritten setting too, not just from the list.
    save_setting({"", alpha});
    Tavrin::install_theme_sources(app);
    EXPECT_EQ(listed(), (Listed{{"dir:" + alpha, "alpha"}}));
    EXPECT_EQ(setting(), (std::vector<std::string>{alpha}));
}

TEST_F(ThemeSourcesFixture, EnvironmentDirectoryIsListedButNeverSaved)
{
    const std::string saved = theme_dir("saved", "Saved");
    const std::string other = theme_dir("other", "Other");
    const std::string env = theme_dir("env", "Env");
    save_setting({saved, other});
    // Has to be set before the install, which picks the directory up.
    qputenv("TAVRIN_THEME_DIR", QByteArray::fromStdString(env));
    Tavrin::install_theme_sources(app);
    EXPECT_EQ(listed(),
              (Listed{{"dir:" + env, "env"}, {"dir:" + other, "other"}, {"dir:" + saved, "saved"}}));
    EXPECT_TRUE(has_theme("Env (T)"));
    EXPECT_EQ(setting(), (std::vector<std::string>{other, saved}));

    // Removing another entry writes the setting again, and the environment directory must be left
    // out of that write as well.
    act("dir:" + other, "remove");
    EXPECT_EQ(setting(), (std::vector<std::string>{saved}));
    EXPECT_EQ(listed(), (Listed{{"dir:" + env, "env"}, {"dir:" + saved, "saved"}}));
}

TEST_F(ThemeSourcesFixture, EnvironmentDirectoryAlsoSavedStaysSaved)
{
    const std::string both = theme_dir("both", "Both");
    const std::string other = theme_dir("other", "Other");
    save_setting({both, other});
    // The same directory comes from both sources but gives a single entry. Being in the
    // environment must not drop it from the setting on a later write.
    qputenv("TAVRIN_THEME_DIR", QByteArray::fromStdString(both));
    Tavrin::install_theme_sources(app);
    EXPECT_EQ(listed(), (Listed{{"dir:" + both, "both"}, {"dir:" + other, "other"}}));
    act("dir:" + other, "remove");
    EXPECT_EQ(setting(), (std::vector<std::string>{both}));
}

TEST_F(ThemeSourcesFixture, RemoveTakesTheDirectorysThemesAndRepublishes)
{
    const std::string alpha = dir("alpha");
    write(alpha, "one.json", theme_json("One", "A"));
    write(alpha, "two/two.json", theme_json("Two", "A"));
    const std::string beta = theme_dir("beta", "Beta");
    save_setting({alpha, beta});
    Tavrin::install_theme_sources(app);
    // The active theme comes from the directory that stays, so the removal below does not have to
    // pick a new one.
    app.set_active_theme("Beta (T)");
    // Forgets the publications of the install, so that the count below belongs to the removal
    // alone.
    publications.clear();

    act("dir:" + alpha, "remove");
    EXPECT_FALSE(has_theme("One (A)"));
    EXPECT_FALSE(has_theme("Two (A)"));
    EXPECT_TRUE(has_theme("Beta (T)"));
    EXPECT_EQ(setting(), (std::vector<std::string>{beta}));
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(listed(), (Listed{{"dir:" + beta, "beta"}}));
}

TEST_F(ThemeSourcesFixture, ActionsOutsideTheListOrUnknownDoNothing)
{
    const std::string alpha = theme_dir("alpha", "Alpha");
    const std::string beta = theme_dir("beta", "Beta");
    save_setting({alpha, beta});
    Tavrin::install_theme_sources(app);
    publications.clear();

    // Each call differs from a valid removal in one respect: list name, action, letter case,
    // unknown directory, or an id without the "dir:" prefix. The last uses a valid action on a
    // foreign list, which must not open the chooser.
    act("dir:" + alpha, "remove", "otherList");
    act("dir:" + alpha, "delete");
    act("dir:" + alpha, "Remove");
    act("dir:/no/such/dir", "remove");
    act(alpha, "remove");
    act("dir:" + alpha, "add", "otherList");
    EXPECT_TRUE(publications.empty());
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_TRUE(has_theme("Alpha (T)"));
}

TEST_F(ThemeSourcesFixture, RemovingTheActiveThemesDirectoryActivatesTheFirstRemaining)
{
    // Middle is added before Base, yet Base becomes active below: the first remaining theme is the
    // first by id, not by insertion.
    app.add_theme_json(theme_json("Middle", "F"));
    app.add_theme_json(theme_json("Base", "F"));
    const std::string custom = theme_dir("custom", "Alpha");
    save_setting({custom});
    Tavrin::install_theme_sources(app);
    ASSERT_TRUE(app.set_active_theme("Alpha (T)"));
    // Set after the activation above, so the one recorded change is the switch caused by the
    // removal.
    app.theme_changed_handler = [this](const std::string& id) { theme_changes.push_back(id); };

    act("dir:" + custom, "remove");
    EXPECT_EQ(app.active_theme, "Base (F)");
    EXPECT_EQ(theme_changes, (std::vector<std::string>{"Base (F)"}));
    EXPECT_FALSE(has_theme("Alpha (T)"));
}

TEST_F(ThemeSourcesFixture, TheLastThemeStaysWhileItsDirectoryGoes)
{
    const std::string only = theme_dir("only", "Only");
    save_setting({only});
    Tavrin::install_theme_sources(app);
    ASSERT_TRUE(app.set_active_theme("Only (T)"));
    // With no other theme to switch to, the active one is kept, while its directory still leaves
    // the list and the setting.
    act("dir:" + only, "remove");
    EXPECT_TRUE(has_theme("Only (T)"));
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(setting().empty());
}

TEST_F(ThemeSourcesFixture, RemovingADirectoryRemovesAnIdThatAnotherDirectoryAlsoGave)
{
    const std::string first = theme_dir("first", "Same");
    const std::string second = theme_dir("second", "Same");
    // Without a second theme, "Same (T)" would be the last one and would stay.
    app.add_theme_json(theme_json("Stock", "F"));
    save_setting({first, second});
    Tavrin::install_theme_sources(app);
    // Themes are not counted per directory: the id goes although the first directory also supplied
    // it and remains listed. That directory is not loaded again.
    act("dir:" + second, "remove");
    EXPECT_FALSE(has_theme("Same (T)"));
    EXPECT_EQ(listed(), (Listed{{"dir:" + first, "first"}}));
}

TEST_F(ThemeSourcesFixture, ListActionClickReachesTheHandler)
{
    const std::string alpha = theme_dir("alpha", "Alpha");
    save_setting({alpha});
    Tavrin::install_theme_sources(app);
    // The element path says "dir:x" while the record holds the real id, which shows that dispatch
    // takes list, id and action from the record and not from the path.
    app.list_actions["Dialog/Body/Source List/dir:x/Remove"] = {"themeSources", "dir:" + alpha,
                                                                "remove"};
    app.dispatch("Dialog/Body/Source List/dir:x/Remove", "click");
    EXPECT_TRUE(listed().empty());
}

TEST_F(ThemeSourcesFixture, InstallReplacesAnEarlierDefaultAction)
{
    int earlier = 0;
    app.default_list_action = [&](const std::string&, const std::string&, const std::string&) {
        ++earlier;
    };
    Tavrin::install_theme_sources(app);
    // The earlier handler is replaced, not chained, so an action for a foreign list does not reach
    // it either.
    act("x", "remove", "otherList");
    EXPECT_EQ(earlier, 0);
}

struct AddDirectory : ThemeSourcesFixture {
    void SetUp() override
    {
        // Runs before the skip because TearDown is called for skipped tests too and restores the
        // environment from what this saves.
        ThemeSourcesFixture::SetUp();
        if (!TavrinTest::widgets_available()) {
            GTEST_SKIP() << "no QApplication: the directory chooser cannot open";
        }
    }
};

TEST_F(AddDirectory, ChosenDirectoryIsLoadedSavedAndPublished)
{
    const std::string existing = theme_dir("existing", "Existing");
    save_setting({existing});
    Tavrin::install_theme_sources(app);
    const std::string chosen = theme_dir("chosen", "Chosen");
    publications.clear();
    QString caption;
    bool dirs_only = false;
    // The answer is registered before the action, as the dialog opens inside act(). The locals
    // captured by reference are read once act() has returned.
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) {
        caption = dialog.windowTitle();
        dirs_only = dialog.fileMode() == QFileDialog::Directory &&
                    dialog.testOption(QFileDialog::ShowDirsOnly);
        dialog.setDirectory(QString::fromStdString(chosen));
        TavrinTest::accept_dialog(dialog);
    });
    // Adding refers to no existing entry, so the id is empty.
    act("", "add");
    EXPECT_EQ(caption, "Add Theme Directory");
    EXPECT_TRUE(dirs_only);
    EXPECT_TRUE(has_theme("Chosen (T)"));
    // The new path takes its sorted place before the existing one instead of being appended.
    EXPECT_EQ(setting(), (std::vector<std::string>{chosen, existing}));
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_EQ(listed(), (Listed{{"dir:" + chosen, "chosen"}, {"dir:" + existing, "existing"}}));
}

TEST_F(AddDirectory, CancelledChooserChangesAndPublishesNothing)
{
    const std::string existing = theme_dir("existing", "Existing");
    save_setting({existing});
    Tavrin::install_theme_sources(app);
    publications.clear();
    TavrinTest::answer_next_file_dialog([](QFileDialog& dialog) { dialog.reject(); });
    act("", "add");
    // Cancelling must not republish the unchanged list either.
    EXPECT_TRUE(publications.empty());
    EXPECT_EQ(setting(), (std::vector<std::string>{existing}));
}

TEST_F(AddDirectory, ChoosingAListedDirectoryAgainChangesNothing)
{
    const std::string existing = theme_dir("existing", "Existing");
    save_setting({existing});
    Tavrin::install_theme_sources(app);
    publications.clear();
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(existing));
        TavrinTest::accept_dialog(dialog);
    });
    // The directory is already known by its key, so there is no second entry and no publication.
    act("", "add");
    EXPECT_TRUE(publications.empty());
    EXPECT_EQ(listed().size(), 1u);
}

}  // namespace
