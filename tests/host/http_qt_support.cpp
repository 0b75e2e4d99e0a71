/*
 * Lets straight-line tests wait for Qt's asynchronous work. wait_until runs a nested event loop
 * that polls a condition, and pump_events and settle_network are built on it. File dialogs are
 * handled the other way round: answer_next_file_dialog is armed before the code that opens the
 * dialog, and its timer then runs the answer inside the dialog's own loop, where choose_path or
 * accept_dialog can close it.
 */
#include "http_qt_support.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

namespace TavrinTest {

bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    if (condition()) {
        return true;
    }
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > timeout_ms) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    // Asks once more instead of noting why the loop ended. The condition is called many times, so
    // it must be repeatable.
    return condition();
}

void pump_events(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The extra second lets the condition end the wait, not the timeout: 50 ms runs with a limit
    // of 1050 ms.
    wait_until([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

void settle_network()
{
    wait_until(
        [] {
            // Carries out pending deleteLater calls now, so that finished replies leave the list
            // being tested.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return QCoreApplication::instance()->findChildren<QNetworkReply*>().isEmpty();
        },
        2000);
    for (QNetworkAccessManager* manager : QCoreApplication::instance()->findChildren<QNetworkAccessManager*>(
             QString(), Qt::FindDirectChildrenOnly)) {
        delete manager;
    }
    pump_events(50);
}

bool widgets_available()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void accept_dialog(QFileDialog& dialog)
{
    // The call is virtual, so QFileDialog's own accept still runs through the base class.
    static_cast<QDialog&>(dialog).accept();
}

void choose_path(QFileDialog& dialog, const QString& path)
{
    dialog.selectFile(path);
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name != nullptr) {
        name->setText(path);
    }
    accept_dialog(dialog);
}

void answer_next_file_dialog(std::function<void(QFileDialog&)> answer, int timeout_ms)
{
    // One answer is pending at a time, so a late poll never meets a later test's dialog.
    static QPointer<QTimer> pending;
    // Does nothing if the earlier timer has already deleted itself, since QPointer is null by
    // then.
    delete pending.data();
    auto* poll = new QTimer(QCoreApplication::instance());
    pending = poll;
    poll->setInterval(10);
    // The timer outlives this function, so its lambda holds shared copies of the state.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto answered = std::make_shared<QPointer<QFileDialog>>();
    auto answered_at = std::make_shared<qint64>(-1);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        if (*answered_at < 0) {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                *answered = dialog;
                *answered_at = clock->elapsed();
                // The dialog and time are recorded first, so a tick during the answer cannot
                // answer twice.
                answer(*dialog);
            } else if (clock->elapsed() > timeout_ms) {
                poll->deleteLater();
            }
            return;
        }
        QFileDialog* dialog = answered->data();
        // The timer keeps watching until the dialog has closed; after the reject below, a later
        // tick ends it here.
        if (dialog == nullptr || !dialog->isVisible()) {
            poll->deleteLater();
        } else if (clock->elapsed() - *answered_at > 2000) {
            ADD_FAILURE() << "a dialog stayed open after its answer";
            dialog->reject();
        }
    });
    poll->start();
}

}  // namespace TavrinTest
