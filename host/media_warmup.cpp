// The media warm-up thread: loads the media back end before the first video shows.
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <QVideoSink>

#include "desktop/media_backend.h"
#include "host/run_desktop.h"

namespace Tavrin {

namespace {

void warm_up_media() {
    // A back end that cannot make a player would crash in the toolkit: skip it (the
    // check says why on standard error).
    if (!media_backend_status().available)
        return;
    // Quitting while the check ran: nothing left to warm up for.
    if (QThread::currentThread()->isInterruptionRequested())
        return;
    QMediaPlayer player;
    QVideoSink sink;
    QAudioOutput output;
    player.setVideoSink(&sink);
    player.setAudioOutput(&output);
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    // A stop asked for meanwhile (QThread::quit) ends this loop at once, even before it starts.
    loop.exec();
}

}  // namespace

QThread* start_media_warmup() {
    QThread* thread = QThread::create(warm_up_media);
    thread->setObjectName("tavrin-mm-warmup");
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, thread,
                     [thread] {
                         thread->requestInterruption();
                         // Quits the thread's event loops and wakes them, so quitting waits only
                         // for the teardown.
                         thread->quit();
                         thread->wait(QDeadlineTimer(3000));
                     });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

}  // namespace Tavrin
