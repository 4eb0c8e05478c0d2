// Draws assets/images/about_icon.png, the picture of the About box: a camera lens in a cloud on a
// blue rounded square, drawn on a 96-unit grid and scaled to the size asked for. Built and run by
// ./draw_about_icon (needs only QtGui, no display).
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        qWarning("usage: draw_about_icon OUT.png [SIZE]");
        return 2;
    }
    constexpr int size = 96; // the drawing grid
    const int pixels = argc == 3 ? std::atoi(argv[2]) : size;
    if (pixels <= 0)
        return 2;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / double(size), pixels / double(size));

    // Background: rounded square, blue from top to bottom.
    QLinearGradient background(0, 0, 0, size);
    background.setColorAt(0, QColor(0x42, 0xa5, 0xf5));
    background.setColorAt(1, QColor(0x15, 0x65, 0xc0));
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 20, 20);

    // Cloud: three overlapping circles over a rounded base.
    QPainterPath cloud;
    cloud.addEllipse(QPointF(34, 52), 16, 16);
    cloud.addEllipse(QPointF(52, 42), 20, 20);
    cloud.addEllipse(QPointF(68, 54), 13, 13);
    cloud.addRoundedRect(QRectF(18, 50, 63, 21), 10, 10);
    cloud.setFillRule(Qt::WindingFill);
    p.setBrush(QColor(0xff, 0xff, 0xff));
    p.drawPath(cloud.simplified());

    // Lens: a dark ring, a glass with a soft highlight.
    const QPointF centre(50, 53);
    p.setBrush(QColor(0x26, 0x32, 0x38));
    p.drawEllipse(centre, 14, 14);
    QRadialGradient glass(centre - QPointF(3, 3), 11);
    glass.setColorAt(0, QColor(0x4f, 0xc3, 0xf7));
    glass.setColorAt(1, QColor(0x01, 0x57, 0x9b));
    p.setBrush(glass);
    p.drawEllipse(centre, 9, 9);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawEllipse(centre - QPointF(3.5, 3.5), 2.6, 2.6);

    // Status light of the camera.
    p.setBrush(QColor(0x66, 0xbb, 0x6a));
    p.drawEllipse(QPointF(70, 60), 3, 3);
    p.end();

    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
