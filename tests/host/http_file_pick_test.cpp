// The file-pick slot; its dialogs are answered from inside their nested loop.
#include "host/file_pick_qt.h"

#include "http_qt_support.h"
#include "model/tapp.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using Tavrin::PickRequest;
using Tavrin::TApp;

namespace {

// A copy of the dialog's settings, taken while it is open, so that a test can check them after the
// handler has returned.
struct Seen {
    QString caption;
    QFileDialog::FileMode file_mode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode accept_mode = QFileDialog::AcceptOpen;
    QFileDialog::Options options;
    QStringList filters;
    QDir::Filters entry_filter;
    QString directory;
};

struct FilePickFixture : ::testing::Test {
    TApp app;
    QTemporaryDir dir;
    Seen seen;
    // Counts calls of the render handler. The tests expect 0: picking a file does not request a
    // render by itself.
    int renders = 0;
    // Stays unset until the completion runs. That keeps "never called" apart from the empty path,
    // which is the result of a rejected dialog.
    std::optional<std::string> picked;

    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body does not run, so no test reaches a
        // dialog that cannot be created.
        if (!TavrinTest::widgets_available()) {
            GTEST_SKIP() << "no QApplication: the file dialog cannot open";
        }
        ASSERT_TRUE(dir.isValid());
        Tavrin::install_qt_file_pick(app);
        app.render_handler = [this] { ++renders; };
    }

    // Records how the dialog was set up, then lets `finish` answer it.
    void pick(const PickRequest& request, std::function<void(QFileDialog&)> finish)
    {
        // This has to be armed before the handler is called. The call blocks in the dialog's
        // nested loop, and only a timer firing inside that loop can answer it.
        TavrinTest::answer_next_file_dialog([this, finish](QFileDialog& dialog) {
            seen.caption = dialog.windowTitle();
            seen.file_mode = dialog.fileMode();
            seen.accept_mode = dialog.acceptMode();
            seen.options = dialog.options();
            seen.filters = dialog.nameFilters();
            seen.entry_filter = dialog.filter();
            seen.directory = dialog.directory().absolutePath();
            finish(dialog);
        });
        app.file_pick_handler(request, [this](const std::string& path) { picked = path; });
        ASSERT_TRUE(picked.has_value()) << "the completion runs inside the call";
    }
};

TEST_F(FilePickFixture, OpenModeReturnsTheChosenExistingFile)
{
    const QString path = dir.filePath("pick me.txt");
    QFile file(path);
    // The file must be on disk first, because a dialog in ExistingFile mode does not accept a name
    // that is missing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    PickRequest request;
    request.title = "Open a thing";
    pick(request, [&](QFileDialog& dialog) {
        TavrinTest::choose_path(dialog, path);
    });
    EXPECT_EQ(*picked, path.toStdString());
    EXPECT_EQ(seen.caption, "Open a thing");
    EXPECT_EQ(seen.file_mode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.accept_mode, QFileDialog::AcceptOpen);
    EXPECT_TRUE(seen.options.testFlag(QFileDialog::DontUseNativeDialog));
    // Hidden entries stay out unless the request sets show_hidden, as the directory test does.
    EXPECT_FALSE(seen.entry_filter.testFlag(QDir::Hidden));
    EXPECT_EQ(renders, 0);
}

TEST_F(FilePickFixture, SaveModeAcceptsAFileThatDoesNotExistYet)
{
    const QString path = dir.filePath("new.txt");
    PickRequest request;
    request.mode = "save";
    request.title = "Save as";
    request.directory = dir.path().toStdString();
    request.filter = "Text (*.txt)";
    pick(request, [&](QFileDialog& dialog) {
        TavrinTest::choose_path(dialog, path);
    });
    EXPECT_EQ(*picked, path.toStdString());
    EXPECT_EQ(seen.accept_mode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.filters, QStringList{"Text (*.txt)"});
    EXPECT_EQ(seen.directory, dir.path());
    // Picking a save path only returns the name; creating the file is left to the caller.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(FilePickFixture, DirModeShowsDirectoriesOnlyAndHiddenOnRequest)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("inner"));
    const QString inner = dir.filePath("inner");
    PickRequest request;
    request.mode = "dir";
    request.directory = inner.toStdString();
    request.show_hidden = true;
    // Nothing is selected before accepting, so the result is the directory the dialog started in.
    // That is why inner, not its parent, is the expected path.
    pick(request, [&](QFileDialog& dialog) { TavrinTest::accept_dialog(dialog); });
    EXPECT_EQ(*picked, inner.toStdString());
    EXPECT_EQ(seen.file_mode, QFileDialog::Directory);
    EXPECT_TRUE(seen.options.testFlag(QFileDialog::ShowDirsOnly));
    EXPECT_TRUE(seen.entry_filter.testFlag(QDir::Hidden));
    EXPECT_EQ(seen.directory, inner);
}

TEST_F(FilePickFixture, RejectedDialogGivesTheEmptyPath)
{
    PickRequest request;
    // A mode that is not recognised behaves like opening an existing file, which the file_mode
    // check below confirms.
    request.mode = "anything else";
    pick(request, [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(*picked, "");
    EXPECT_EQ(seen.file_mode, QFileDialog::ExistingFile);
    EXPECT_EQ(renders, 0);
}

TEST_F(FilePickFixture, EmptyCompletionIsNotCalled)
{
    TavrinTest::answer_next_file_dialog([](QFileDialog& dialog) { dialog.reject(); });
    // Calls the handler directly, because pick() always passes a completion and asserts that it
    // ran. The test passes if the handler returns without calling the empty one.
    app.file_pick_handler(PickRequest{}, {});
    EXPECT_EQ(renders, 0);
}

}  // namespace
