/*
 * Shows a Qt file dialog for each pick request and passes the chosen path to the caller's
 * completion. The installed handler calls run_pick_dialog(), which blocks in exec(), so the
 * completion runs before the handler returns. A cancelled dialog is reported too, as an empty
 * path.
 */
#include "host/file_pick_qt.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace Tavrin {

namespace {

// Any mode other than "save" or "dir", an empty one included, means opening one existing file.
void configure_mode(QFileDialog& dialog, const std::string& mode) {
    if (mode == "save") {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    } else if (mode == "dir") {
        dialog.setFileMode(QFileDialog::Directory);
        // Qt honours this option only in Directory mode, which the line before selects.
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
}

std::string run_pick_dialog(const PickRequest& pick) {
    QFileDialog dialog(nullptr, QString::fromStdString(pick.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    configure_mode(dialog, pick.mode);
    if (!pick.filter.empty()) {
        dialog.setNameFilter(QString::fromStdString(pick.filter));
    }
    if (pick.show_hidden) {
        // Added to the current filter bits, since setting Hidden alone would drop the ones that
        // list files and folders.
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    }
    if (!pick.directory.empty()) {
        dialog.setDirectory(QString::fromStdString(pick.directory));
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList selected = dialog.selectedFiles();
    return selected.isEmpty() ? std::string() : selected.first().toStdString();
}

}  // namespace

void install_qt_file_pick(TApp& app) {
    app.file_pick_handler = [](const PickRequest& pick,
                               std::function<void(const std::string&)> completion) {
        const std::string path = run_pick_dialog(pick);
        if (completion) {
            completion(path);
        }
    };
}

}  // namespace Tavrin
