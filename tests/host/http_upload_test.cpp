/*
 * Checks the upload handler that the Qt host installs in a TApp, from the file chooser to the HTTP
 * reply, along with its two text helpers for name filters and form values. The fixture logs the
 * completion callback as "done" and each render request as "render", so a test can compare their
 * order. Each fixture test first arranges the answer to the next file dialog, then starts the
 * upload and looks at the log, the result and what the local server received. Outcomes known
 * without the network complete inside the handler call with no render, while the others need the
 * event loop and end with a render.
 */
#include "host/file_upload_qt.h"

#include "http_qt_support.h"
#include "http_test_server.h"
#include "model/tapp.h"

#include <QFile>
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/param_name.h"

using Tavrin::TApp;
using Tavrin::UploadResult;
using TavrinTest::TinyHttpServer;

namespace {

// `accepted` is the list of accepted types, `filter` the expected chooser filter with its entries
// joined by ";;".
struct FilterCase {
    const char* accepted;
    const char* filter;
};

class UploadFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(UploadFilter, FollowsTheAcceptedTypes)
{
    EXPECT_EQ(Tavrin::upload_name_filter(GetParam().accepted).toStdString(), GetParam().filter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadFilter,
    ::testing::Values(
        FilterCase{"image/*", "Images (*.jpg *.jpeg *.png *.webp *.gif);;All files (*)"},
        FilterCase{"image/png,text/plain", "Images (*.jpg *.jpeg *.png *.webp *.gif);;All files (*)"},
        FilterCase{"video/mp4", "Videos (*.mp4 *.webm *.mov);;All files (*)"},
        FilterCase{"image/*,video/*", "All files (*)"},
        FilterCase{"", "All files (*)"},
        FilterCase{"IMAGE/*", "All files (*)"},
        FilterCase{"application/pdf", "All files (*)"}),
    [](const auto& info) { return TavrinTest::case_name(info.index, info.param.accepted); });

struct EscapeCase {
    const char* raw;
    const char* sent;
};

class FormValueEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(FormValueEscape, AsBrowsersDo)
{
    EXPECT_EQ(Tavrin::form_data_quoted(QString::fromUtf8(GetParam().raw)).toStdString(), GetParam().sent);
}

// Only the double quote, CR and LF are replaced, each by itself: "a\r\nb" becomes "a%0D%0Ab". A
// percent sign stays as it is, so the escaping can't be undone unambiguously, and UTF-8 bytes pass
// unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, FormValueEscape,
                         ::testing::Values(EscapeCase{"plain.txt", "plain.txt"},
                                           EscapeCase{"say \"hi\".txt", "say %22hi%22.txt"},
                                           EscapeCase{"a\r\nb", "a%0D%0Ab"},
                                           EscapeCase{"lone\rcr\nlf", "lone%0Dcr%0Alf"},
                                           EscapeCase{"100%.txt", "100%.txt"},
                                           EscapeCase{"semi;colon=x", "semi;colon=x"},
                                           EscapeCase{"\xc3\xa4pfel", "\xc3\xa4pfel"}));

struct UploadFixture : ::testing::Test {
    TApp app;
    TinyHttpServer server;
    QTemporaryDir dir;
    std::vector<std::string> events;
    // Empty until the completion callback has run; tests dereference it only after the log shows
    // "done".
    std::optional<UploadResult> result;

    void SetUp() override
    {
        if (!TavrinTest::widgets_available()) {
            // Skipping in SetUp also keeps the test body from running, so no test waits for a
            // dialog that can't appear.
            GTEST_SKIP() << "no QApplication: the file chooser cannot open";
        }
        ASSERT_TRUE(server.listening());
        ASSERT_TRUE(dir.isValid());
        Tavrin::install_qt_uploader(app);
        app.render_handler = [this] { events.push_back("render"); };
    }

    void TearDown() override { TavrinTest::settle_network(); }

    // `file` closes when the function returns, so the content is written out before the caller
    // uses the path.
    QString write_file(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Uploads go to "/upload" on the fixture's server, so a route has to be set for exactly that
    // path. The callback writes into the fixture, which must therefore outlive the transfer.
    void upload(const std::string& method, const std::string& accepted,
                const Tavrin::HeaderList& headers, const std::string& field)
    {
        app.upload_handler(method, accepted, server.url("/upload").toStdString(), headers, field,
                           [this](const UploadResult& got) {
                               events.push_back("done");
                               result = got;
                           });
    }
};

TEST_F(UploadFixture, ChosenFileGoesOutAsOneFormDataPart)
{
    const QString path = write_file("note.txt", "hello upload\n");
    server.respond(201, "Created", "stored");
    QString caption;
    QStringList filters;
    // Arranged before upload(), because the chooser opens and is answered inside that call.
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) {
        caption = dialog.windowTitle();
        filters = dialog.nameFilters();
        TavrinTest::choose_path(dialog, path);
    });
    upload("PUT", "text/plain", {{"X-Token", "abc"}, {"X-Order", "2"}}, "attachment");
    // Waits for two entries, as the render comes after "done" and its place in the order is
    // checked too.
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }));

    EXPECT_EQ(caption, "Choose a file");
    // No name pattern is offered for text/plain, so the general entry stands alone.
    EXPECT_EQ(filters, QStringList{"All files (*)"});
    EXPECT_EQ(events, (std::vector<std::string>{"done", "render"}));
    EXPECT_FALSE(result->cancelled);
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "stored");
    EXPECT_EQ(result->error, "");

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& got = server.requests()[0];
    EXPECT_EQ(got.method, "PUT");
    EXPECT_EQ(got.target, "/upload");
    EXPECT_EQ(got.header("X-Token"), "abc");
    // Headers must go out in the order of the list. X-Token is known to be present from the line
    // before, so a position of -1 can't satisfy this by accident.
    EXPECT_LT(got.position("X-Token"), got.position("X-Order"));
    const QByteArray type = got.header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.toStdString();
    // The prefix checked above makes the first '=' the one after "boundary".
    QByteArray boundary = type.mid(type.indexOf('=') + 1);
    if (boundary.startsWith('"') && boundary.endsWith('"')) {
        boundary = boundary.mid(1, boundary.size() - 2);
    }
    // The closing delimiter starts with the same bytes as the opening one, so a single part gives
    // a count of 2.
    EXPECT_EQ(got.body.count("--" + boundary), 2) << "one part, one closing delimiter";
    EXPECT_TRUE(got.body.contains("Content-Type: text/plain\r\n")) << got.body.toStdString();
    EXPECT_TRUE(got.body.contains(
        "Content-Disposition: form-data; name=\"attachment\"; filename=\"note.txt\"\r\n"))
        << got.body.toStdString();
    // The file's own final newline is kept, and the CRLF after it belongs to the closing
    // delimiter.
    EXPECT_TRUE(got.body.contains("\r\n\r\nhello upload\n\r\n--" + boundary + "--"));
}

TEST_F(UploadFixture, PostIsSentWithTheImageFilterOffered)
{
    // The eight bytes of the PNG signature under a name that doesn't suggest an image.
    const QString path = write_file("pixel.bin", QByteArray("\x89PNG\r\n\x1a\n", 8));
    QStringList filters;
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        // The image entry doesn't list *.bin, so the general one is selected before the file is
        // chosen.
        dialog.selectNameFilter("All files (*)");
        TavrinTest::choose_path(dialog, path);
    });
    upload("POST", "image/*", {}, "file");
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }));
    EXPECT_EQ(filters, (QStringList{"Images (*.jpg *.jpeg *.png *.webp *.gif)", "All files (*)"}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    // The type comes from the content where the name says nothing.
    EXPECT_TRUE(server.requests()[0].body.contains("Content-Type: image/png\r\n"));
}

TEST_F(UploadFixture, CancelledChooserCompletesAtOnceWithoutARender)
{
    TavrinTest::answer_next_file_dialog([](QFileDialog& dialog) { dialog.reject(); });
    upload("POST", "", {}, "file");
    // Checked without spinning the event loop: the callback has to run before upload() returns.
    EXPECT_EQ(events, (std::vector<std::string>{"done"}));
    EXPECT_TRUE(result->cancelled);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->body, "");
    EXPECT_EQ(result->error, "");
    // Gives a late render or a stray request time to show up before the checks are repeated.
    TavrinTest::pump_events(50);
    EXPECT_EQ(events, (std::vector<std::string>{"done"}));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UploadFixture, UnreadableFileCompletesAtOnceWithItsError)
{
    const QString path = write_file("gone.txt", "soon gone");
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) {
        TavrinTest::choose_path(dialog, path);
        // Gone after the choice, before the handler opens it.
        QFile::remove(path);
    });
    // The chooser succeeds and opening the file then fails, so the result is an error and not a
    // cancellation, though it also completes within the call and without a render.
    upload("POST", "", {}, "file");
    EXPECT_EQ(events, (std::vector<std::string>{"done"}));
    EXPECT_FALSE(result->cancelled);
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->error, "Couldn't open the selected file.");
    TavrinTest::pump_events(50);
    EXPECT_EQ(events, (std::vector<std::string>{"done"}));
}

TEST_F(UploadFixture, RefusedConnectionIsReportedLikeHttp)
{
    const QString path = write_file("a.txt", "x");
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) { TavrinTest::choose_path(dialog, path); });
    // Calls the handler directly because upload() always targets the fixture's server, and this
    // needs a port where nobody answers.
    app.upload_handler("POST", "", "http://127.0.0.1:" +
                                       std::to_string(TavrinTest::closed_loopback_port()) + "/",
                       {}, "file", [this](const UploadResult& got) {
                           events.push_back("done");
                           result = got;
                       });
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"done", "render"}));
    EXPECT_FALSE(result->cancelled);
    // Status 0 means that no HTTP status was obtained; the reason is in `error`.
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->error, "Connection refused");
}

// The multipart body as the server splits it: names with quotes and line breaks
// stay one parameter of one header, escaped as browsers do. (The toolkit's chooser
// reads a quote in a typed name as a list of names, so the quote rides in the field name.)
TEST_F(UploadFixture, LineBreaksInTheFileNameAndQuotesInTheFieldAreEscaped)
{
    // Unescaped, the first CRLF would start a header line of its own and the double CRLF would end
    // the part's headers, pushing the rest of the name into the body.
    const QString name = QStringLiteral("b\r\nX-Injected: yes\r\n\r\nc\n.txt");
    const QString path = write_file(name, "payload");
    // Makes sure the file system took a name with line breaks, so a later failure points at the
    // upload.
    ASSERT_TRUE(QFile::exists(path));
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) { TavrinTest::choose_path(dialog, path); });
    upload("POST", "", {}, "field\"x");
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }));
    ASSERT_EQ(server.requests().size(), 1u);

    const auto parts = server.requests()[0].form_parts();
    ASSERT_EQ(parts.size(), 1u) << server.requests()[0].body.toStdString();
    const auto& part = parts[0];
    // The two are Content-Disposition and Content-Type. form_parts() splits the head at each line
    // feed, so a raw break in the name would change this count or the values.
    ASSERT_EQ(part.headers.size(), 2) << "no header was injected";
    QByteArray disposition;
    for (const auto& [key, value] : part.headers) {
        EXPECT_NE(key.toLower(), "x-injected");
        if (key.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
            disposition = value;
        }
    }
    // Every CR and LF is escaped singly: the double CRLF turns into "%0D%0A%0D%0A" and the lone
    // line feed after "c" into "%0A".
    EXPECT_EQ(disposition,
              "form-data; name=\"field%22x\"; filename=\"b%0D%0AX-Injected: yes%0D%0A%0D%0Ac%0A.txt\"");
    EXPECT_EQ(part.body, "payload");
}

TEST_F(UploadFixture, AnEndlessReplyIsCutAtTheCap)
{
    // Installing again replaces the handler from SetUp with one under tight limits. The first
    // value is the cap on the reply, 64 * 1024 = 65536 bytes, the number in the expected error.
    Tavrin::install_qt_uploader(app, nullptr, Tavrin::TransferLimits{64 * 1024, 300, 2000, 10});
    const QString path = write_file("a.txt", "x");
    // Without an announced length the client can't refuse the reply by its header; it has to count
    // the bytes as they arrive.
    server.endless("/upload");
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) { TavrinTest::choose_path(dialog, path); });
    upload("POST", "", {}, "file");
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }, 5000));
    EXPECT_EQ(events, (std::vector<std::string>{"done", "render"}));
    EXPECT_EQ(result->status, 0);
    // What arrived before the cap is discarded and not handed over as a partial body.
    EXPECT_EQ(result->body, "");
    EXPECT_EQ(result->error, "Response too large: more than 65536 bytes");
}

TEST_F(UploadFixture, ASilentServerTimesOut)
{
    Tavrin::install_qt_uploader(app, nullptr, Tavrin::TransferLimits{64 * 1024, 300, 2000, 10});
    const QString path = write_file("a.txt", "x");
    // The connection succeeds and the request is read, so only the missing answer can end this
    // transfer. The 300 in the limits above is the idle time in milliseconds that the error
    // reports.
    server.silent("/upload");
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) { TavrinTest::choose_path(dialog, path); });
    upload("POST", "", {}, "file");
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }, 5000));
    EXPECT_EQ(result->status, 0);
    EXPECT_EQ(result->error, "Request timed out: no data for 300 ms");
}

// A 307 re-sends the whole form, but the token stays with its origin.
TEST_F(UploadFixture, RedirectedUploadSendsTheFormAgainWithoutTheCredentials)
{
    // Same host but a different port, which makes it a different origin.
    TinyHttpServer other;
    ASSERT_TRUE(other.listening());
    other.respond(201, "Created", "stored elsewhere");
    server.redirect("/upload", 307, other.url("/store"));
    const QString path = write_file("note.txt", "moved content");
    TavrinTest::answer_next_file_dialog([&](QFileDialog& dialog) { TavrinTest::choose_path(dialog, path); });
    upload("POST", "", {{"Authorization", "Bearer secret"}, {"X-Keep", "1"}}, "file");
    ASSERT_TRUE(TavrinTest::wait_until([this] { return events.size() >= 2; }));
    // The caller sees the final answer from the second server, not the 307.
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "stored elsewhere");
    ASSERT_EQ(other.requests().size(), 1u);
    const auto& got = other.requests()[0];
    EXPECT_EQ(got.method, "POST");
    // The credentials are dropped, while X-Keep shows that ordinary headers still follow the
    // redirect.
    EXPECT_EQ(got.count("Authorization"), 0);
    EXPECT_EQ(got.header("X-Keep"), "1");
    const auto parts = got.form_parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].body, "moved content");
}

}  // namespace
