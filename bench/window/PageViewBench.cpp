// Showing a page after a page change: the main window with a 300-DPI colour
// page and 30 fields showing their answers, against a plain widget of the same
// size that paints the same image scaled. Prints both times and the ratio.

#include "BenchPage.h"
#include "ui/FormMain.h"
#include "ui/PageViewWidget.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

/// The widget a user would write: the image scaled into its size on every paint.
class TScaledImageWidget : public QWidget {
public:
    QImage fImage;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        QSize size = fImage.size().scaled(this->size(), Qt::KeepAspectRatio);
        p.fillRect(rect(), Qt::lightGray);
        p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), fImage);
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;

    TFormMain form(QStringLiteral("/nonexistent/inkvale-bench.INI"));
    form.resize(1200, 900);
    form.show();
    QApplication::processEvents();

    TMainState &state = form.State();
    // Making the pages may take longer than the start-up delay on a busy
    // machine: the monitor it would open waits for a person.
    state.timrDelayStart.stop();
    const QImage pages[2] = {MakeColourPage(1), MakeColourPage(2)};
    for (const QImage &image : pages) {
        TPage page;
        page.SetImage(image);
        state.fDoc.fPages.Append(page);
    }
    for (int page = 1; page <= 2; ++page) {
        for (int i = 0; i < 30; ++i) {
            auto o = std::make_unique<TSignObject>();
            o->fPage = page;
            o->fObjType = i % 5 == 0 ? otCheckBox : otText;
            o->fName = QStringLiteral("field%1").arg(i);
            const double top = 0.5 + i * 0.33;
            o->fRect = {1.0 + (i % 3) * 2.2, top, 3.0 + (i % 3) * 2.2, top + 0.28};
            state.fDoc.fItemManager.ObjList().push_back(std::move(o));
            state.fDoc.fAnswerList.SetValue(QStringLiteral("field%1").arg(i),
                                            i % 5 == 0 ? QStringLiteral("1") : QStringLiteral("Answer %1").arg(i));
        }
    }
    state.SetUserMode(umSign);
    state.SelectPage(0);
    state.SetViewMode(vmAutoFit);
    QApplication::processEvents();

    QWidget *viewport = form.imvtSinglePage->viewport();
    TScaledImageWidget plain;
    plain.resize(viewport->size());
    plain.fImage = pages[0];
    plain.show();
    // Both windows on the screen before anything is timed: a window not yet
    // exposed repaints nothing, and would time as no work at all.
    QElapsedTimer exposing;
    exposing.start();
    const auto exposed = [](QWidget &mWidget) { return mWidget.windowHandle() && mWidget.windowHandle()->isExposed(); };
    while ((!exposed(plain) || !exposed(form)) && exposing.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();

    std::vector<double> ours, theirs;
    QElapsedTimer timer;
    for (int r = 0; r < rounds; ++r) {
        const int index = (r + 1) % 2;
        timer.start();
        state.SelectPage(index);
        viewport->repaint();
        ours.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        plain.fImage = pages[index];
        plain.repaint();
        theirs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    const double a = ours[ours.size() / 2], b = theirs[theirs.size() / 2];
    printf("page change, 300-DPI colour page with 30 fields: inkvale %.1f ms, scaled image widget %.1f ms, "
           "ratio %.2f (median of %d)\n",
           a, b, a / b, rounds);
    return 0;
}
