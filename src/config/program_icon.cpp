/*
 * Draws the eye icon with QPainter, every coordinate a fraction of the side, so one drawing scales
 * to any size.
 */
#include "config/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace zev {

QImage ProgramIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath eye;
    // Two quadratic curves join the left and right corners, bowing up then down, to form the
    // almond outline.
    eye.moveTo(0.04 * s, 0.5 * s);
    eye.quadTo(0.5 * s, 0.05 * s, 0.96 * s, 0.5 * s);
    eye.quadTo(0.5 * s, 0.95 * s, 0.04 * s, 0.5 * s);
    // The outline is at least one pixel wide: size 16 gives 16/24 ≈ 0.67, so 1; size 48 gives 2.
    p.setPen(QPen(QColor(30, 40, 110), std::max(1.0, s / 24)));
    p.setBrush(QColor(245, 247, 255));
    p.drawPath(eye);
    QRadialGradient iris(QPointF(0.5 * s, 0.5 * s), 0.2 * s);
    iris.setColorAt(0, QColor(90, 150, 255));
    iris.setColorAt(1, QColor(20, 60, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(iris);
    p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.2 * s, 0.2 * s);
    // The pupil is painted after the iris so that it covers the iris centre.
    p.setBrush(QColor(10, 10, 30));
    p.drawEllipse(QPointF(0.5 * s, 0.5 * s), 0.08 * s, 0.08 * s);
    // A glint makes the eye read as an eye at small sizes too.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(0.45 * s, 0.44 * s), 0.035 * s, 0.035 * s);
    return image;
}

} // namespace zev
