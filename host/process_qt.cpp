#include "host/process_qt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

#include "host/limits.h"

namespace Tavrin {

namespace {

using LineCallback = std::function<void(const std::string&)>;
using ExitCallback = std::function<void(int)>;

// How long the shutdown waits for a killed child to be reaped.
constexpr int kill_wait_ms = 1000;

// Shared by the notifications of one child process.
struct ChildRun {
    QPointer<QProcess> process;
    QByteArray buffer;
    // Start of the bytes not yet delivered; kept apart from the buffer so that
    // a callback that spins a nested event loop drains on from the right place.
    qsizetype head = 0;
    // The bytes from head up to here hold no "\n": each byte is searched once.
    qsizetype scanned = 0;
    bool exit_reported = false;
    // The toolkit reports some start failures (an empty program name) from inside
    // start(); those are passed on from the event loop, after the handler returned.
    bool starting = false;
    bool stopped = false;  // the application is quitting: nothing is reported any more
    LineCallback on_line;
    ExitCallback on_exit;
};

void request_render(TApp& app) {
    if (app.render_handler) {
        app.render_handler();
    }
}

void deliver_line(ChildRun& run, const QByteArray& line) {
    if (run.on_line) {
        run.on_line(line.toStdString());
    }
}

// The first piece of a line longer than the limit; the rest stays for later.
void deliver_piece(ChildRun& run) {
    const QByteArray piece = run.buffer.mid(run.head, limits::process_line_bytes);
    run.head += limits::process_line_bytes;
    deliver_line(run, piece);
}

// Delivers the next complete line, or the next piece of an over-long one;
// false when the buffer holds neither.
bool deliver_next(ChildRun& run) {
    const qsizetype end = run.buffer.indexOf('\n', std::max(run.head, run.scanned));
    run.scanned = end < 0 ? run.buffer.size() : end;
    // The limit counts no line end: one "\r" before the "\n" (or, while the line
    // is unterminated, one last byte that may become that "\r") is left out.
    qsizetype length = run.scanned - run.head;
    if (end < 0 || (length > 0 && run.buffer.at(end - 1) == '\r')) {
        --length;
    }
    if (length > limits::process_line_bytes) {
        deliver_piece(run);
        return true;
    }
    if (end < 0) {
        return false;
    }
    QByteArray line = run.buffer.mid(run.head, end - run.head);
    run.head = end + 1;
    run.scanned = run.head;
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    deliver_line(run, line);
    return true;
}

void drain(TApp& app, ChildRun& run) {
    if (run.process) {
        run.buffer += run.process->readAllStandardOutput();
    }
    bool delivered = false;
    // A callback may spin a nested loop that drains too: the fields are read afresh each time.
    while (deliver_next(run)) {
        delivered = true;
    }
    run.buffer.remove(0, run.head);
    run.scanned -= run.head;
    run.head = 0;
    if (delivered) {
        request_render(app);
    }
}

void report_exit(TApp& app, ChildRun& run, int code) {
    run.exit_reported = true;
    if (run.on_exit) {
        run.on_exit(code);
    }
    request_render(app);
    if (run.process) {
        run.process->deleteLater();
    }
}

void handle_finished(TApp& app, ChildRun& run, int code, QProcess::ExitStatus status) {
    drain(app, run);
    while (run.buffer.size() - run.head > limits::process_line_bytes) {
        deliver_piece(run);
    }
    if (run.buffer.size() > run.head) {
        // The unterminated rest keeps any carriage return it ends with.
        const QByteArray rest = run.buffer.mid(run.head);
        run.buffer.clear();
        run.head = 0;
        run.scanned = 0;
        deliver_line(run, rest);
    }
    if (run.exit_reported) {
        return;
    }
    report_exit(app, run, status == QProcess::CrashExit ? -1 : code);
}

void handle_error(TApp& app, const std::shared_ptr<ChildRun>& run, QProcess::ProcessError error) {
    // Other errors end in a finished notification, which reports the exit.
    if (error != QProcess::FailedToStart || run->exit_reported) {
        return;
    }
    if (run->starting && run->process) {
        run->exit_reported = true;
        QMetaObject::invokeMethod(
            run->process,
            [&app, run] {
                if (!run->stopped) {
                    report_exit(app, *run, -1);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    report_exit(app, *run, -1);
}

void handle_quit(ChildRun& run) {
    run.stopped = true;
    QProcess* process = run.process;
    if (!process) {
        return;
    }
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    QObject::disconnect(QCoreApplication::instance(), nullptr, process, nullptr);
    process->kill();
    // Reaped here, so that the object can go without waiting on a live child.
    process->waitForFinished(kill_wait_ms);
}

bool is_executable_file(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void start_child(TApp& app, QObject* owner, const std::vector<std::string>& args, LineCallback on_line,
                 ExitCallback on_exit) {
    auto* process = new QProcess(owner);
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto run = std::make_shared<ChildRun>();
    run->process = process;
    run->on_line = std::move(on_line);
    run->on_exit = std::move(on_exit);

    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [run, &app] { drain(app, *run); });
    QObject::connect(process, &QProcess::finished, process,
                     [run, &app](int code, QProcess::ExitStatus status) {
                         handle_finished(app, *run, code, status);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [run, &app](QProcess::ProcessError error) {
                         handle_error(app, run, error);
                     });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process,
                     [run] { handle_quit(*run); });

    QStringList arguments;
    for (std::size_t i = 1; i < args.size(); ++i) {
        arguments << QString::fromStdString(args[i]);
    }
    run->starting = true;
    process->start(resolve_program(QString::fromStdString(args.front())), arguments,
                   QIODevice::ReadWrite);
    // Nothing is ever written: a child that reads its input sees its end at once.
    process->closeWriteChannel();
    run->starting = false;
}

}  // namespace

QString resolve_program(const QString& name) {
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return name;
    }
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (is_executable_file(beside)) {
        return beside;
    }
    const QString beside_exe = beside + QStringLiteral(".exe");
    if (is_executable_file(beside_exe)) {
        return beside_exe;
    }
    return name;
}

void install_qt_process(TApp& app, QObject* owner) {
    QObject* parent = owner ? owner : QCoreApplication::instance();
    app.process_handler = [&app, parent](const std::vector<std::string>& args, LineCallback on_line,
                                         ExitCallback on_exit) {
        if (args.empty()) {
            if (on_exit) {
                on_exit(-1);
            }
            return;
        }
        start_child(app, parent, args, std::move(on_line), std::move(on_exit));
    };
}

}  // namespace Tavrin
