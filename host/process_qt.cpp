#include "host/process_qt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace Tavrin {

namespace {

using LineCallback = std::function<void(const std::string&)>;
using ExitCallback = std::function<void(int)>;

// Shared by the notifications of one child process.
struct ChildRun {
    QPointer<QProcess> process;
    QByteArray buffer;
    // Start of the bytes not yet delivered; kept apart from the buffer so that
    // a callback that spins a nested event loop drains on from the right place.
    qsizetype head = 0;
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

void drain(TApp& app, ChildRun& run) {
    if (run.process) {
        run.buffer += run.process->readAllStandardOutput();
    }
    bool delivered = false;
    for (;;) {
        const qsizetype end = run.buffer.indexOf('\n', run.head);
        if (end < 0) {
            break;
        }
        QByteArray line = run.buffer.mid(run.head, end - run.head);
        run.head = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        delivered = true;
        deliver_line(run, line);
    }
    run.buffer.remove(0, run.head);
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
    if (!run.buffer.isEmpty()) {
        // The unterminated rest keeps any carriage return it ends with.
        const QByteArray rest = std::exchange(run.buffer, QByteArray());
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
}

bool is_executable_file(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void start_child(TApp& app, const std::vector<std::string>& args, LineCallback on_line,
                 ExitCallback on_exit) {
    auto* process = new QProcess(QCoreApplication::instance());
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

void install_qt_process(TApp& app) {
    app.process_handler = [&app](const std::vector<std::string>& args, LineCallback on_line,
                                 ExitCallback on_exit) {
        if (args.empty()) {
            if (on_exit) {
                on_exit(-1);
            }
            return;
        }
        start_child(app, args, std::move(on_line), std::move(on_exit));
    };
}

}  // namespace Tavrin
