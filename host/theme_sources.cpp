/*
 * Manages the directories that themes are loaded from besides the built-in ones. A table maps each
 * directory's key to its path and the ids of the themes it supplied; adding one walks the
 * directory, and removing one withdraws those ids. After a change the table is written to the
 * settings, except for the environment's entry, and published as a list that the interface can
 * show. Actions on that list come back through the model's handler, which shares ownership of the
 * table.
 */
#include "host/theme_sources.h"

#include "host/limits.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin {

namespace {

const char* const list_name = "themeSources";
const char* const directories_key = "themes/directories";
const char* const theme_dir_variable = "TAVRIN_THEME_DIR";

struct Source {
    std::string path;
    // The ids this directory's files were registered under, kept so that removal withdraws just
    // these.
    std::vector<std::string> themes;
    // The environment's directory lasts one run: it is never saved.
    bool from_env = false;
};

using SourceTable = std::map<std::string, Source>;

std::string source_key(const std::string& path) {
    return "dir:" + path;
}

// One walk through an added directory. A directory such as "/" must not stall
// start-up or load every JSON file of the system: the walk is bounded.
struct ThemeWalk {
    explicit ThemeWalk(TApp& model) : app(model) {}
    TApp& app;
    std::vector<std::string> ids;
    // Counted across all folders of one walk, not per folder.
    int entries = 0;
    bool too_deep = false;
    bool stopped = false;
};

void say(const QString& line) {
    std::fputs(("Tavrin: " + line + "\n").toLocal8Bit().constData(), stderr);
}

void skip_large_file(const QFileInfo& info) {
    say(QStringLiteral("theme file over %1 bytes skipped: %2").arg(limits::theme_file_bytes).arg(info.filePath()));
}

// A file that cannot be opened is passed over without a message. The id is remembered only when
// the model returns one, so a file it gave no id for leaves nothing to remove later.
void load_theme_file(ThemeWalk& walk, const QFileInfo& info) {
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // Read one byte past the limit: the size may have changed since it was listed.
    const QByteArray text = file.read(limits::theme_file_bytes + 1);
    if (text.size() > limits::theme_file_bytes) {
        skip_large_file(info);
        return;
    }
    std::string id = walk.app.add_theme_json(text.toStdString());
    if (!id.empty()) {
        walk.ids.push_back(std::move(id));
    }
}

// Files and folders in the order the toolkit's recursive iterator gives them:
// a folder's contents follow it at once. Hidden entries are skipped and links
// to folders are not followed.
void walk_folder(ThemeWalk& walk, const QString& folder, int depth) {
    QDirIterator entries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext() && !walk.stopped) {
        // Every listed entry counts, including files that are no themes and folders that are
        // skipped. The flag then ends the loops of all enclosing calls as well.
        if (++walk.entries > limits::theme_walk_entries) {
            walk.stopped = true;
            return;
        }
        const QFileInfo info(entries.next());
        if (info.isDir()) {
            if (info.isSymLink()) {
                continue;
            }
            // The added directory itself has depth 0. If the limit were 2, files in "a/b" would be
            // read but "a/b/c" would not be entered.
            if (depth >= limits::theme_walk_depth) {
                walk.too_deep = true;
                continue;
            }
            walk_folder(walk, info.filePath(), depth + 1);
        } else if (info.isFile() && info.fileName().endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
            // Spares opening a file already known to be too large; load_theme_file checks again on
            // what it really reads.
            if (info.size() > limits::theme_file_bytes) {
                skip_large_file(info);
                continue;
            }
            load_theme_file(walk, info);
        }
    }
}

// The walk only sets flags, so each limit is reported at most once per directory, and themes found
// before a stop are kept.
std::vector<std::string> load_themes_below(TApp& app, const QString& directory) {
    ThemeWalk walk(app);
    walk_folder(walk, directory, 0);
    if (walk.too_deep) {
        say(QStringLiteral("theme directory %1: folders more than %2 levels down not searched")
                .arg(directory).arg(limits::theme_walk_depth));
    }
    if (walk.stopped) {
        say(QStringLiteral("theme directory %1: search stopped after %2 entries")
                .arg(directory).arg(limits::theme_walk_entries));
    }
    return std::move(walk.ids);
}

// Rewrites the whole saved list from the table, in key order.
void save_sources(const SourceTable& table) {
    QStringList paths;
    for (const auto& [key, source] : table) {
        if (!source.from_env) {
            paths << QString::fromStdString(source.path);
        }
    }
    QSettings().setValue(QString::fromLatin1(directories_key), paths);
}

std::string source_label(const std::string& path) {
    // "/opt/themes" is labelled "themes"; "/" and "/opt/themes/" have no last part and are shown
    // whole.
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    return name.isEmpty() ? path : name.toStdString();
}

void publish_sources(TApp& app, const SourceTable& table) {
    std::vector<ListEntry> entries;
    entries.reserve(table.size());
    for (const auto& [key, source] : table) {
        ListEntry entry;
        entry.id = key;
        entry.fields["label"] = source_label(source.path);
        entries.push_back(std::move(entry));
    }
    app.set_list(list_name, std::move(entries));
}

// Does nothing for an empty path, as from a cancelled dialog, or for a key already present. Paths
// are compared as text, so "/a" and "/a/" are two sources.
void add_source(TApp& app, SourceTable& table, const std::string& path, bool from_env) {
    std::string key = source_key(path);
    if (path.empty() || table.count(key) != 0) {
        return;
    }
    Source source;
    source.path = path;
    source.themes = load_themes_below(app, QString::fromStdString(path));
    source.from_env = from_env;
    table.emplace(std::move(key), std::move(source));
    if (!from_env) {
        save_sources(table);
    }
    publish_sources(app, table);
}

// The key is a copy: the caller's text may belong to a table that a handler rebuilds.
void remove_source(TApp& app, SourceTable& table, std::string key) {
    const auto found = table.find(key);
    if (found == table.end()) {
        return;
    }
    // remove_theme may activate another theme and tell the host; the source goes either way.
    const std::vector<std::string> themes = found->second.themes;
    for (const std::string& id : themes) {
        app.remove_theme(id);
    }
    // Erased by key rather than through `found`, which stays correct even if a handler run by
    // remove_theme changed the table.
    table.erase(key);
    save_sources(table);
    publish_sources(app, table);
}

std::string choose_directory() {
    const QString chosen = QFileDialog::getExistingDirectory(
        QApplication::activeModalWidget(), QStringLiteral("Add Theme Directory"), QString(),
        QFileDialog::ShowDirsOnly);
    return chosen.toStdString();
}

void handle_action(TApp& app, SourceTable& table, const std::string& list, const std::string& id,
                   const std::string& action) {
    // The handler receives actions of other lists too; those are left alone.
    if (list != list_name) {
        return;
    }
    if (action == "remove") {
        remove_source(app, table, id);
    } else if (action == "add") {
        add_source(app, table, choose_directory(), false);
    }
}

}  // namespace

void install_theme_sources(TApp& app) {
    auto table = std::make_shared<SourceTable>();
    // Read in full before the loop, because each add_source saves the table as filled so far and
    // thereby overwrites this setting.
    const QStringList saved = QSettings().value(QString::fromLatin1(directories_key)).toStringList();
    for (const QString& path : saved) {
        add_source(app, *table, path.toStdString(), false);
    }
    if (qEnvironmentVariableIsSet(theme_dir_variable)) {
        // Added after the saved directories, so one that is also saved stays a saved source.
        add_source(app, *table, qgetenv(theme_dir_variable).toStdString(), true);
    }
    // `app` is held by reference and the table by a share, so the table lives as long as this
    // handler.
    app.default_list_action = [table, &app](const std::string& list, const std::string& id,
                                            const std::string& action) {
        handle_action(app, *table, list, id, action);
    };
    // Needed when no source was added, since add_source publishes only after adding one; the list
    // then exists but is empty.
    publish_sources(app, *table);
}

}  // namespace Tavrin
