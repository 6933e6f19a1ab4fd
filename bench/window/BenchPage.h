#pragma once

// A 300-DPI Letter colour page of a dense scanned form (coloured blocks and
// 70 lines of text) for the window benchmarks: the same seed, the same page.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

inline QImage MakeColourPage(int mSeed) {
    QImage image(2550, 3300, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    QPainter p(&image);
    QRandomGenerator random(mSeed);
    for (int i = 0; i < 400; ++i) {
        p.fillRect(random.bounded(2400), random.bounded(3200), 20 + random.bounded(300), 10 + random.bounded(200),
                   QColor::fromRgb(random.generate() | 0xff000000u));
    }
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(36);
    p.setFont(font);
    for (int line = 0; line < 70; ++line)
        p.drawText(120, 150 + line * 45, QStringLiteral("Line %1 of a coloured scanned form with text").arg(line));
    return image;
}
