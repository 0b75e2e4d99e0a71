#include "host/theme_sources.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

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
    std::vector<std::string> themes;
    // The environment's directory lasts one run: it is never saved.
    bool from_env = false;
};

using SourceTable = std::map<std::string, Source>;

std::string source_key(const std::string& path) {
    return "dir:" + path;
}

std::vector<std::string> load_themes_below(TApp& app, const QString& directory) {
    std::vector<std::string> ids;
    QDirIterator files(directory, QStringList{QStringLiteral("*.json")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        std::string id = app.add_theme_json(file.readAll().toStdString());
        if (!id.empty()) {
            ids.push_back(std::move(id));
        }
    }
    return ids;
}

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
    const QStringList saved = QSettings().value(QString::fromLatin1(directories_key)).toStringList();
    for (const QString& path : saved) {
        add_source(app, *table, path.toStdString(), false);
    }
    if (qEnvironmentVariableIsSet(theme_dir_variable)) {
        add_source(app, *table, qgetenv(theme_dir_variable).toStdString(), true);
    }
    app.default_list_action = [table, &app](const std::string& list, const std::string& id,
                                            const std::string& action) {
        handle_action(app, *table, list, id, action);
    };
    publish_sources(app, *table);
}

}  // namespace Tavrin
