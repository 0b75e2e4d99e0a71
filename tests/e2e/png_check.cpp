// Checks a screenshot of the end-to-end tests.
//   png_check FILE WIDTH HEIGHT   the image loads, has that size and more than one colour
//   png_check --differ A B        both images load and their pixels differ
#include <QImage>
#include <QSet>

#include <cstdio>
#include <cstdlib>

namespace {

// Loads path into image and reports a failure on stderr. The result is always 32-bit ARGB, and
// both checks rely on that.
bool load(const char* path, QImage& image) {
    image = QImage(QString::fromLocal8Bit(path));
    if (image.isNull()) {
        std::fprintf(stderr, "png_check: cannot read %s\n", path);
        return false;
    }
    // With one pixel format, check_picture can read a scan line as QRgb values, and check_differ
    // compares colours rather than storage formats.
    image = image.convertToFormat(QImage::Format_ARGB32);
    return true;
}

int check_picture(const char* path, int width, int height) {
    QImage image;
    if (!load(path, image)) return 1;
    QSet<QRgb> colours;
    // The limit is tested between rows, so a started row is always finished. With 999 colours
    // after one row and 500 new ones in the next, the count ends at 1499 and is printed as "at
    // least 1499".
    for (int y = 0; y < image.height() && colours.size() < 1000; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) colours.insert(line[x]);
    }
    std::printf("png_check: %s is %dx%d with %s%lld colours\n", path, image.width(), image.height(),
                colours.size() >= 1000 ? "at least " : "", static_cast<long long>(colours.size()));
    // The real size is printed before this test, so a failed run shows it too.
    if (image.width() != width || image.height() != height) {
        std::fprintf(stderr, "png_check: expected %dx%d\n", width, height);
        return 1;
    }
    if (colours.size() < 2) {
        std::fprintf(stderr, "png_check: the picture is one flat colour\n");
        return 1;
    }
    return 0;
}

int check_differ(const char* a, const char* b) {
    QImage first, second;
    if (!load(a, first) || !load(b, second)) return 1;
    if (first == second) {
        std::fprintf(stderr, "png_check: %s and %s show the same picture\n", a, b);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Both forms have argc 4, so the flag is tested first; otherwise "--differ" would be taken for
    // a file name.
    if (argc == 4 && QByteArray(argv[1]) == "--differ") return check_differ(argv[2], argv[3]);
    if (argc == 4) return check_picture(argv[1], std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: png_check FILE WIDTH HEIGHT | png_check --differ A B\n");
    return 2;
}
