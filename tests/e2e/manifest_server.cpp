// Serves one update manifest on 127.0.0.1 for the end-to-end tests.
//   manifest_server FILE SECONDS   prints the manifest's address on its first line,
//                                  then answers every request with FILE for SECONDS
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "../host/http_test_server.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: manifest_server FILE SECONDS\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "manifest_server: cannot read %s\n", argv[1]);
        return 1;
    }
    TavrinTest::TinyHttpServer server;
    if (!server.listening()) return 1;
    server.respond(200, "OK", file.readAll(), "Content-Type: application/json\r\n");
    std::printf("%s\n", server.url("/downloads/tavrin/latest.json").constData());
    std::fflush(stdout);
    QTimer::singleShot(std::atoi(argv[2]) * 1000, &application, &QCoreApplication::quit);
    return application.exec();
}
