// The reference of the start-up benchmark (bench/startup.sh): a bare frameless,
// translucent toolkit window of the demonstration's size that shows, grabs itself
// into the file named by TAVRIN_SHOT once the event loop runs, and quits.

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(1000, 700);
    window.show();
    const QString shot = qEnvironmentVariable("TAVRIN_SHOT");
    QTimer::singleShot(1, &window, [&] {
        window.grab().save(shot);
        QCoreApplication::quit();
    });
    return application.exec();
}
