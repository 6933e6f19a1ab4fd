/*
 * Periodically writes the window's visible buttons, one line each, to the file named by
 * INKVALE_E2E_WIDGET_MAP for a reader outside the program. Nothing happens when the variable is
 * unset or empty.
 */
#include "ui/WidgetMap.h"

#include <QAbstractButton>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// Often enough that a test never waits long for a bar that has just changed.
constexpr int kWidgetMapPeriodMs = 100;

// Each line is name, enabled as 1 or 0, global x, y, width and height, for buttons named with
// "butn"; sorting makes the text independent of child order.
QString ButtonLines(const QWidget &mWindow) {
    QStringList lines;
    for (const QAbstractButton *button : mWindow.findChildren<QAbstractButton *>()) {
        if (!button->objectName().startsWith(QStringLiteral("butn")) || !button->isVisible())
            continue;
        const QPoint at = button->mapToGlobal(QPoint(0, 0));
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(button->objectName())
                     .arg(button->isEnabled() ? 1 : 0)
                     .arg(at.x())
                     .arg(at.y())
                     .arg(button->width())
                     .arg(button->height());
    }
    std::sort(lines.begin(), lines.end());
    return lines.join(u'\n') + u'\n';
}

} // namespace

void StartWidgetMap(QWidget *mWindow) {
    const QString file = qEnvironmentVariable("INKVALE_E2E_WIDGET_MAP");
    if (file.isEmpty())
        return;
    auto written = std::make_shared<QString>();
    auto *timer = new QTimer(mWindow);
    QObject::connect(timer, &QTimer::timeout, mWindow, [mWindow, file, written] {
        const QString lines = ButtonLines(*mWindow);
        // An unchanged map is not written again.
        if (lines == *written)
            return;
        // Renamed into place, so a reader never sees half a map.
        QFile out(file + QStringLiteral(".part"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(lines.toUtf8());
        out.close();
        // The old file is removed first because QFile::rename fails onto an existing name; on
        // failure written is not updated, so the next tick retries.
        QFile::remove(file);
        if (QFile::rename(out.fileName(), file))
            *written = lines;
    });
    timer->start(kWidgetMapPeriodMs);
}
