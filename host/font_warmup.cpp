// The font warm-up thread: loads what every thread's text shares before the first
// widget lays out its text.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QThread>

#include "host/run_desktop.h"

namespace Tavrin {

namespace {

void warm_up_fonts() {
    // The font configuration and the family list; one database serves all threads.
    QFontDatabase::families();
    // Loading a font also finds and keeps its family's fallback families, which the
    // database shares too. The font itself stays with this thread's font cache.
    QFontMetrics(QGuiApplication::font()).height();
}

}  // namespace

FontWarmup::FontWarmup() : thread_(QThread::create(warm_up_fonts)) {
    thread_->setObjectName("tavrin-font-warmup");
    thread_->start();
}

FontWarmup::~FontWarmup() {
    thread_->wait();
    delete thread_;
}

}  // namespace Tavrin
