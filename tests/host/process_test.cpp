/*
 * Runs real child processes, mostly /bin/sh scripts, through the process handler that the Qt host
 * installs in a TApp. The fixture turns line, exit and render callbacks into one ordered log,
 * which most tests compare with what the script printed and how it ended. The log fills only while
 * the event loop spins, apart from an empty argument list, which is reported within the call. A
 * derived fixture places small scripts beside the test program and on PATH to see which one a bare
 * name starts.
 */
#include "host/process_qt.h"
#include "host/limits.h"

#include "http_qt_support.h"
#include "model/tapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

using Tavrin::TApp;

namespace {

struct ProcessFixture : ::testing::Test {
    TApp app;
    // "line:<text>", "exit:<code>" and "render", in the order they happened.
    std::vector<std::string> events;
    // Counted apart from the log, so that a second exit report is noticed.
    int exits = 0;

    void SetUp() override
    {
        Tavrin::install_qt_process(app);
        app.render_handler = [this] { events.push_back("render"); };
    }

    void start(const std::vector<std::string>& args)
    {
        app.process_handler(
            args, [this](const std::string& line) { events.push_back("line:" + line); },
            [this](int code) {
                ++exits;
                events.push_back("exit:" + std::to_string(code));
            });
    }

    // Expects an empty log, so a test that runs several commands has to clear `events` and `exits`
    // in between. A failed assertion here leaves only this function, not the calling test.
    void run(const std::vector<std::string>& args)
    {
        start(args);
        ASSERT_TRUE(events.empty()) << "callbacks ran before the handler returned";
        // Batches of lines are followed by renders too, so a render ends the wait only once an
        // exit has been logged.
        ASSERT_TRUE(TavrinTest::wait_until([this] { return exits > 0 && events.back() == "render"; }));
        // Leaves time for callbacks that come after the final render, which would then spoil the
        // checks.
        TavrinTest::pump_events(30);
    }

    // The script goes to sh as one argument. Backslashes are doubled in the C++ literals so that
    // printf, not the compiler, interprets them.
    void shell(const std::string& script) { run({"/bin/sh", "-c", script}); }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& event : events) {
            // rfind with position 0 tests for the prefix only; "line:one" then yields "one" after
            // its 5 characters.
            if (event.rfind("line:", 0) == 0) {
                out.push_back(event.substr(5));
            }
        }
        return out;
    }
};

TEST_F(ProcessFixture, LinesLoseTheirEndsAndTheFragmentComesLast)
{
    // "one" loses CR and LF, "two" only its LF, and "frag" has no line end, so it is delivered
    // when the output closes, still ahead of the exit.
    shell("printf 'one\\r\\ntwo\\nfrag'; exit 3");
    EXPECT_EQ(lines(), (std::vector<std::string>{"one", "two", "frag"}));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "exit:3");
    EXPECT_EQ(events.back(), "render");
    EXPECT_EQ(exits, 1);
}

TEST_F(ProcessFixture, OnlyOneCarriageReturnIsTakenFromALine)
{
    shell("printf 'a\\r\\r\\nb\\r'");
    // The unterminated rest keeps its carriage return.
    EXPECT_EQ(lines(), (std::vector<std::string>{"a\r", "b\r"}));
}

TEST_F(ProcessFixture, EmptyLinesAndRawBytesArriveAsTheyAre)
{
    shell("printf '\\n\\n\\377\\000x\\n'");
    // The length 3 is given because the string holds a NUL byte, at which a plain literal would be
    // cut off.
    EXPECT_EQ(lines(), (std::vector<std::string>{"", "", std::string("\xff\0x", 3)}));
}

TEST_F(ProcessFixture, ALineCallbackSpinningANestedLoopLosesAndRepeatsNothing)
{
    // A callback may open a modal dialog while more output and the exit arrive.
    int nested = 0;
    // Uses the handler directly, since this test needs a line callback of its own.
    app.process_handler(
        {"/bin/sh", "-c", "printf 'a\\nb\\n'; sleep 0.1; printf 'c\\nd'; exit 4"},
        [this, &nested](const std::string& line) {
            events.push_back("line:" + line);
            if (line == "a") {
                ++nested;
                QEventLoop loop;
                // 600 ms outlasts the script's 0.1 s pause, so "c", "d" and the exit become due
                // while the callback for "a" is still running.
                QTimer::singleShot(600, &loop, &QEventLoop::quit);
                loop.exec();
            }
        },
        [this](int code) {
            ++exits;
            events.push_back("exit:" + std::to_string(code));
        });
    ASSERT_TRUE(TavrinTest::wait_until([this] { return exits > 0; }));
    TavrinTest::pump_events(100);
    EXPECT_EQ(nested, 1);
    // The order must hold as well: lines that arrive during the nested loop may not overtake "b".
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "exit:4"), 1);
}

TEST_F(ProcessFixture, StandardInputIsClosedSoAReaderEnds)
{
    // cat copies its input until the end; with an open standard input it would never exit and the
    // wait would fail.
    run({"cat"});
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"exit:0", "render"}));
}

// Lines beyond the limit arrive in pieces of the limit; one of exactly the limit
// (its line end not counted) stays whole, and so does the line after it.
TEST_F(ProcessFixture, OverLongLinesArriveInPieces)
{
    constexpr std::size_t limit = Tavrin::limits::process_line_bytes;
    struct Case {
        std::size_t length;  // of the first line
        bool terminated;     // followed by "\r\n" and a line "end", else the output ends
        std::vector<std::size_t> pieces;
    };
    // In the first case the CRLF makes the raw line limit + 2 bytes, yet it stays in one piece. In
    // the third, 5/2 of the limit splits into two full pieces and a half. The last has no line
    // end, so its 3 left-over bytes arrive when the output closes.
    const Case cases[] = {
        {limit, true, {limit}},
        {limit + 1, true, {limit, 1}},
        {limit * 5 / 2, true, {limit, limit, limit / 2}},
        {limit * 2 + 3, false, {limit, limit, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // run() insists on an empty log and waits for the first exit, so both are reset for each
        // case.
        events.clear();
        exits = 0;
        // head supplies the exact number of zero bytes and tr turns them into the letter a.
        shell("head -c " + std::to_string(c.length) + " /dev/zero | tr '\\000' a" +
              (c.terminated ? "; printf '\\r\\nend'" : ""));
        std::vector<std::string> got = lines();
        if (c.terminated) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), "end");
            got.pop_back();
        }
        ASSERT_EQ(got.size(), c.pieces.size());
        std::string joined;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(got[i].size(), c.pieces[i]) << i;
            joined += got[i];
        }
        // Joined again, the pieces must equal the input, so nothing is lost or doubled where a
        // line is cut.
        EXPECT_EQ(joined, std::string(c.length, 'a'));
    }
}

TEST_F(ProcessFixture, StandardErrorIsMergedIntoTheLines)
{
    shell("echo out; echo err 1>&2; sleep 0.2; echo out2");
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2], "out2");
    // The order of the first two lines is left open, so they are sorted before comparison. "out2"
    // stays outside the sort; the pause puts it last.
    std::sort(got.begin(), got.begin() + 2);
    EXPECT_EQ(got[0], "err");
    EXPECT_EQ(got[1], "out");
}

TEST_F(ProcessFixture, EachBatchOfLinesIsFollowedByARender)
{
    // The pause separates the two outputs into batches, each with its own render; the exit then
    // brings a third.
    shell("echo a; sleep 0.4; echo b; exit 0");
    EXPECT_EQ(events, (std::vector<std::string>{"line:a", "render", "line:b", "render", "exit:0",
                                                "render"}));
}

TEST_F(ProcessFixture, ArgumentsPassUnchangedWithoutAShell)
{
    // After -c and its script, sh takes "zero" as $0, so it is missing from "$@" and from the
    // output. The rest would change under a second shell: "*" would expand and the empty argument
    // would vanish.
    run({"/bin/sh", "-c", "for a in \"$@\"; do echo \"[$a]\"; done", "zero", "a b", "", "*",
         "$HOME", "'q'"});
    EXPECT_EQ(lines(), (std::vector<std::string>{"[a b]", "[]", "[*]", "[$HOME]", "['q']"}));
}

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int code;
};

class ExitCodes : public ProcessFixture, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodes, ReportedOnceThenARender)
{
    // The handler's processes are children of the application object, so counting them before and
    // after shows whether any was left behind.
    const auto processes_before = QCoreApplication::instance()->findChildren<QProcess*>().size();
    run(GetParam().args);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(events.back(), "render");
    EXPECT_EQ(events[events.size() - 2], "exit:" + std::to_string(GetParam().code));
    // A second report, say a finished after the failed start, would show up late.
    TavrinTest::pump_events(100);
    EXPECT_EQ(exits, 1);
    // Reported processes are deleted by the event loop, started or not.
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QProcess*>().size(), processes_before);
}

// $$ is the shell's own process id, so those two scripts end themselves by a signal. A signal
// death and a failed start both report -1, so the code alone doesn't tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitCodes,
    ::testing::Values(ExitCase{"Zero", {"/bin/sh", "-c", "exit 0"}, 0},
                      ExitCase{"Seven", {"/bin/sh", "-c", "exit 7"}, 7},
                      ExitCase{"CrashIsMinusOne", {"/bin/sh", "-c", "kill -SEGV $$"}, -1},
                      ExitCase{"KilledIsMinusOne", {"/bin/sh", "-c", "kill -KILL $$"}, -1},
                      ExitCase{"MissingPathFailsToStart", {"/nonexistent/tavrin-program"}, -1},
                      ExitCase{"UnknownBareNameFailsToStart", {"tavrin-no-such-program-3141"}, -1},
                      ExitCase{"DirectoryFailsToStart", {"/tmp"}, -1},
                      // The toolkit fails this one inside start(); still reported later.
                      ExitCase{"EmptyProgramNameFailsToStart", {""}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessFixture, CrashStillDeliversTheCollectedOutputFirst)
{
    shell("printf 'before\\npartial'; kill -SEGV $$");
    // "partial" has no line end and the process dies by a signal, yet it is delivered before the
    // exit.
    EXPECT_EQ(lines(), (std::vector<std::string>{"before", "partial"}));
    EXPECT_EQ(events[events.size() - 2], "exit:-1");
}

TEST_F(ProcessFixture, EmptyArgumentListReportsMinusOneAtOnce)
{
    // Uses start() because run() rejects callbacks made during the call, which is what happens
    // here. No render follows either, unlike with an empty program name.
    start({});
    EXPECT_EQ(events, (std::vector<std::string>{"exit:-1"}));
    TavrinTest::pump_events(30);
    EXPECT_EQ(events, (std::vector<std::string>{"exit:-1"}));
}

TEST_F(ProcessFixture, EmptyCallbacksAreNotCalled)
{
    int renders = 0;
    app.render_handler = [&] { ++renders; };
    // Calling an empty std::function throws, so the handler has to test both before use.
    app.process_handler({"/bin/sh", "-c", "echo x"}, {}, {});
    // With no callback to tell the end, two renders stand for it: one after the line, one after
    // the exit.
    ASSERT_TRUE(TavrinTest::wait_until([&] { return renders >= 2; }));
}

// Executable scripts placed beside the test program, and a directory on the search path.
struct ProgramLookup : ProcessFixture {
    QTemporaryDir on_path;
    QByteArray saved_path;
    // Scripts beside the test program lie outside the temporary directory, so TearDown deletes
    // them by this list.
    std::vector<QString> created;
    // The process id keeps test programs running at the same time from using each other's scripts.
    std::string name = "tavrin-lookup-" + std::to_string(::getpid());

    void SetUp() override
    {
        ProcessFixture::SetUp();
        ASSERT_TRUE(on_path.isValid());
        saved_path = qgetenv("PATH");
        // Put in front, so this directory is searched before the inherited ones. The variable
        // belongs to the whole process, and TearDown must restore it for later tests.
        qputenv("PATH", on_path.path().toLocal8Bit() + ":" + saved_path);
    }

    void TearDown() override
    {
        qputenv("PATH", saved_path);
        for (const QString& path : created) {
            QFile::remove(path);
        }
    }

    void script(const QString& path, const std::string& says)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("#!/bin/sh\necho ") + says.c_str() + "\n");
        // Closing writes the buffered content out before the script can be run.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        created.push_back(path);
    }

    QString beside(const std::string& suffix = "") const
    {
        return QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name + suffix);
    }
};

TEST_F(ProgramLookup, BareNameRunsTheProgramBesideTheApplicationFirst)
{
    // Each candidate prints its own word, so the single output line names the one that ran.
    script(beside(), "beside");
    script(beside(".exe"), "exe");
    script(on_path.filePath(QString::fromStdString(name)), "path");
    run({name});
    EXPECT_EQ(lines(), (std::vector<std::string>{"beside"}));
}

TEST_F(ProgramLookup, ThenTheNameWithExe)
{
    script(beside(".exe"), "exe");
    script(on_path.filePath(QString::fromStdString(name)), "path");
    run({name});
    EXPECT_EQ(lines(), (std::vector<std::string>{"exe"}));
}

TEST_F(ProgramLookup, ThenTheSearchPath)
{
    script(on_path.filePath(QString::fromStdString(name)), "path");
    run({name});
    EXPECT_EQ(lines(), (std::vector<std::string>{"path"}));
}

TEST_F(ProgramLookup, ANonExecutableFileBesideIsPassedOver)
{
    script(beside(), "beside");
    // script() makes its files executable; taking that right away leaves a file that exists but
    // can't be run, and the search must go on to PATH.
    QFile::setPermissions(beside(), QFile::ReadOwner | QFile::WriteOwner);
    script(on_path.filePath(QString::fromStdString(name)), "path");
    run({name});
    EXPECT_EQ(lines(), (std::vector<std::string>{"path"}));
}

TEST_F(ProgramLookup, ANameWithASeparatorIsUsedAsGiven)
{
    const QString path = on_path.filePath("given");
    script(path, "given");
    script(beside(), "beside");
    EXPECT_EQ(Tavrin::resolve_program(path), path);
    // A backslash counts as a separator too, so the name comes back unchanged although no such
    // file was made.
    EXPECT_EQ(Tavrin::resolve_program("sub\\" + QString::fromStdString(name)),
              "sub\\" + QString::fromStdString(name));
    // The counterpart: without a separator the name does resolve to the script beside the program.
    EXPECT_EQ(Tavrin::resolve_program(QString::fromStdString(name)), beside());
    run({path.toStdString()});
    EXPECT_EQ(lines(), (std::vector<std::string>{"given"}));
}

TEST_F(ProcessFixture, QuittingKillsTheChildWithoutReportingItsExit)
{
    // exec replaces the shell but keeps its process id, so the printed number is that of the
    // sleeping process.
    start({"/bin/sh", "-c", "echo $$; exec sleep 30"});
    ASSERT_TRUE(TavrinTest::wait_until([this] { return !lines().empty(); }));
    const qint64 pid = std::stoll(lines().front());
    QProcess* child = nullptr;
    for (QProcess* process : QCoreApplication::instance()->findChildren<QProcess*>()) {
        // The handler returns no process object, so the child is found by the id it printed.
        if (process->processId() == pid) {
            child = process;
        }
    }
    ASSERT_NE(child, nullptr);
    const auto events_before = events.size();

    // Raises only the signal, synchronously, so the quit handling runs while the application stays
    // alive for the remaining tests.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
    // sleep would last 30 seconds, so reaching NotRunning within the wait shows that the child was
    // ended early.
    ASSERT_TRUE(TavrinTest::wait_until([&] { return child->state() == QProcess::NotRunning; }));
    TavrinTest::pump_events(50);
    EXPECT_EQ(exits, 0);
    // Compared with the earlier size, not with zero, because the line with the process id is
    // already in the log.
    EXPECT_EQ(events.size(), events_before);
    delete child;
}

}  // namespace
