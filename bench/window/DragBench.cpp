// Dragging fields in the map editor: a 300-DPI colour page with 200 fields in
// the main window, one field and then a selection of 20 dragged across the
// page. Each drag step is a pointer move delivered to the page view and the
// event loop run until the view has painted what changed; the reference is
// one full repaint of the same view. Prints, for each drag, the median step,
// the median full repaint and their ratio on one line:
//   drag <what>: STEP_MS FULL_MS RATIO

#include "BenchPage.h"
#include "ui/FormMain.h"
#include "ui/PageViewWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFields = 200;
constexpr int kColumns = 8;
constexpr int kSteps = 200;
constexpr int kWarmUp = 20;
constexpr int kSelected = 20;
constexpr int kStretch = 80; // screen pixels

double Median(std::vector<double> mValues) {
    std::sort(mValues.begin(), mValues.end());
    return mValues[mValues.size() / 2];
}

void Send(QWidget *mTo, QEvent::Type mType, QPointF mAt, Qt::MouseButtons mButtons) {
    QMouseEvent event(mType, mAt, mTo->mapToGlobal(mAt), Qt::LeftButton, mButtons, Qt::NoModifier);
    QApplication::sendEvent(mTo, &event);
}

/// Where the pointer is after `mStep` moves: to and fro across a stretch of
/// the page, one screen pixel right and half a pixel down per move, so the
/// fields never stop at the page's edge.
QPointF Offset(int mStep) {
    const int along = mStep % (2 * kStretch);
    const int x = along < kStretch ? along : 2 * kStretch - along;
    return QPointF(x, x / 2.0);
}

/// Presses on the field `mHandle`, then moves the pointer to and fro: the
/// time of each step, event to painted.
std::vector<double> Drag(TFormMain &mForm, int mHandle) {
    TMainState &state = mForm.State();
    QWidget *viewport = mForm.imvtSinglePage->viewport();
    const TVectObject &o = state.fDoc.fPageView.Obj(mHandle);
    const QPointF start =
        mForm.imvtSinglePage->Coords().PixelToScreen(QPointF(o.fLeft + o.fWidth / 2.0, o.fTop + o.fHeight / 2.0));
    Send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<double> steps;
    QElapsedTimer timer;
    for (int i = 1; i <= kWarmUp + kSteps; ++i) {
        timer.start();
        Send(viewport, QEvent::MouseMove, start + Offset(i), Qt::LeftButton);
        QApplication::processEvents();
        if (i > kWarmUp)
            steps.push_back(timer.nsecsElapsed() / 1e6);
    }
    Send(viewport, QEvent::MouseButtonRelease, start + QPointF(kWarmUp + kSteps, (kWarmUp + kSteps) / 2), Qt::NoButton);
    QApplication::processEvents();
    return steps;
}

double FullRepaint(TFormMain &mForm) {
    QWidget *viewport = mForm.imvtSinglePage->viewport();
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < kWarmUp + kSteps / 4; ++i) {
        timer.start();
        viewport->repaint();
        if (i >= kWarmUp)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return Median(times);
}

void Report(const char *mWhat, const std::vector<double> &mSteps, double mFull) {
    const double step = Median(mSteps);
    printf("drag %s: %.2f %.2f %.3f\n", mWhat, step, mFull, step / mFull);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TFormMain form(QStringLiteral("/nonexistent/inkvale-bench.INI"));
    form.resize(1200, 900);
    form.show();
    QApplication::processEvents();

    TMainState &state = form.State();
    // No to-sign monitor popping up half a second after the start.
    state.timrDelayStart.stop();
    TPage page;
    page.SetImage(MakeColourPage(1));
    state.fDoc.fPages.Append(page);
    for (int i = 0; i < kFields; ++i) {
        auto o = std::make_unique<TSignObject>();
        o->fPage = 1;
        o->fObjType = i % 7 == 0 ? otSignature : i % 5 == 0 ? otCheckBox : otText;
        o->fName = QStringLiteral("field%1").arg(i);
        const double left = 0.3 + (i % kColumns) * 1.0, top = 0.4 + (i / kColumns) * 0.4;
        o->fRect = {left, top, left + 0.9, top + 0.3};
        state.fDoc.fItemManager.ObjList().push_back(std::move(o));
    }
    state.fDoc.fImageName = QStringLiteral("form.tif");
    state.SetUserMode(umEdit);
    state.SelectPage(0);
    state.SetViewMode(vmAutoFit);
    QApplication::processEvents();

    const TVectorPage &view = state.fDoc.fPageView;
    const double full = FullRepaint(form);
    Report("one field of 200", Drag(form, view.GetObjFromIndex(kFields / 2)), full);

    // Twenty neighbours across two and a half rows.
    const int first = kFields / 4;
    state.fEditor.SelectOnly(view.GetObjFromIndex(first));
    TVectorPage &mutableView = state.fDoc.fPageView;
    for (int i = 1; i < kSelected; ++i)
        mutableView.SelectObject(view.GetObjFromIndex(first + i));
    Report("20 of 200 fields", Drag(form, view.GetObjFromIndex(first)), FullRepaint(form));
    return 0;
}
