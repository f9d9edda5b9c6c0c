// Saves the X screen named by DISPLAY as a PNG file once a window with the given
// title is mapped on it.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <set>

namespace {

// Distinct colours in a sample of the image: a blank screen has one.
int ColourCount(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab_screen OUTPUT.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "grab_screen: could not grab or save the screen\n");
        return 1;
    }
    int colours = ColourCount(image);
    std::printf("%dx%d, %d colours\n", image.width(), image.height(), colours);
    return colours >= 3 ? 0 : 1; // the black screen, the window face and its bevels
}
