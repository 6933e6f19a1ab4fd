#include "imaging/VectorPage.h"

#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QSet>

#include <algorithm>

TVectorPage::TVectorPage(QObject *mParent) : QObject(mParent) {}

void TVectorPage::SetPage(const TPage &mPage) {
    fPage = mPage;
    Touch();
}

void TVectorPage::ClearImage() {
    fPage.SetImage(QImage());
    Touch();
}

int TVectorPage::DpiX() const {
    return UsableDpi(fPage.fDpiX);
}
int TVectorPage::DpiY() const {
    return UsableDpi(fPage.fDpiY);
}

int TVectorPage::GetObjFromIndex(int mIndex) const {
    if (mIndex < 0 || mIndex >= ObjectsCount())
        return -1;
    return fObjects[size_t(mIndex)].fHandle;
}

int TVectorPage::IndexOfObj(int mHandle) const {
    for (size_t i = 0; i < fObjects.size(); ++i)
        if (fObjects[i].fHandle == mHandle)
            return int(i);
    return -1;
}

const TVectObject &TVectorPage::Obj(int mHandle) const {
    if (mHandle == kTemplate)
        return fTemplate;
    const int index = IndexOfObj(mHandle);
    if (index < 0)
        throw EInkvale(QStringLiteral("No vector object %1").arg(mHandle));
    return fObjects[size_t(index)].fObject;
}

TVectObject &TVectorPage::MutableObj(int mHandle) {
    return const_cast<TVectObject &>(Obj(mHandle));
}

int TVectorPage::AddNewObject() {
    return AddObject(fTemplate);
}

int TVectorPage::AddObject(const TVectObject &mObject) {
    const int handle = fNextHandle++;
    fObjects.push_back(TSlot{handle, mObject, false});
    Touch();
    return handle;
}

bool TVectorPage::RemoveObject(int mHandle) {
    const int index = IndexOfObj(mHandle);
    if (index < 0)
        return false;
    if (fAutoUndo)
        SaveUndo();
    fObjects.erase(fObjects.begin() + index);
    Touch();
    return true;
}

void TVectorPage::RemoveAllObjects() {
    if (fObjects.empty())
        return;
    if (fAutoUndo)
        SaveUndo();
    fObjects.clear();
    Touch();
}

int TVectorPage::FindObjByName(const QByteArray &mName, bool mCaseSensitive) const {
    for (const TSlot &slot : fObjects) {
        const bool same =
            mCaseSensitive ? slot.fObject.fName == mName : slot.fObject.fName.compare(mName, Qt::CaseInsensitive) == 0;
        if (same)
            return slot.fHandle;
    }
    return -1;
}

void TVectorPage::SelectObject(int mHandle) {
    const int index = IndexOfObj(mHandle);
    if (index >= 0 && !fObjects[size_t(index)].fSelected) {
        fObjects[size_t(index)].fSelected = true;
        Touch();
    }
}

void TVectorPage::UnSelObject(int mHandle) {
    const int index = IndexOfObj(mHandle);
    if (index >= 0 && fObjects[size_t(index)].fSelected) {
        fObjects[size_t(index)].fSelected = false;
        Touch();
    }
}

void TVectorPage::UnSelAllObjects() {
    bool any = false;
    for (TSlot &slot : fObjects) {
        any = any || slot.fSelected;
        slot.fSelected = false;
    }
    if (any)
        Touch();
}

bool TVectorPage::IsSelected(int mHandle) const {
    const int index = IndexOfObj(mHandle);
    return index >= 0 && fObjects[size_t(index)].fSelected;
}

QList<int> TVectorPage::SelectedObjects() const {
    QList<int> handles;
    for (const TSlot &slot : fObjects)
        if (slot.fSelected)
            handles << slot.fHandle;
    return handles;
}

void TVectorPage::SetAllObjectsHidden(bool mHidden) {
    if (fAllHidden == mHidden)
        return;
    fAllHidden = mHidden;
    Touch();
}

void TVectorPage::SaveUndo() {
    fHistory.fUndo.push_back(TSnapshot{fObjects, fHistory.fState});
    if (fHistory.fUndo.size() > size_t(kUndoLimit))
        fHistory.fUndo.erase(fHistory.fUndo.begin());
    fHistory.fRedo.clear();
    // Numbers are never reused, so no later change can look like a state
    // that was saved.
    fHistory.fState = ++fNextState;
}

void TVectorPage::DropUndo() {
    if (fHistory.fUndo.empty())
        return;
    fHistory.fState = fHistory.fUndo.back().fState;
    fHistory.fUndo.pop_back();
}

bool TVectorPage::Undo() {
    if (fHistory.fUndo.empty())
        return false;
    // Handles are never reused, so an object that comes back keeps its handle
    // and no handle given out since can name a different object.
    fHistory.fRedo.push_back(TSnapshot{std::move(fObjects), fHistory.fState});
    fObjects = std::move(fHistory.fUndo.back().fObjects);
    fHistory.fState = fHistory.fUndo.back().fState;
    fHistory.fUndo.pop_back();
    Touch();
    return true;
}

bool TVectorPage::Redo() {
    if (fHistory.fRedo.empty())
        return false;
    fHistory.fUndo.push_back(TSnapshot{std::move(fObjects), fHistory.fState});
    fObjects = std::move(fHistory.fRedo.back().fObjects);
    fHistory.fState = fHistory.fRedo.back().fState;
    fHistory.fRedo.pop_back();
    Touch();
    return true;
}

void TVectorPage::RestoreViewState(TViewState mState) {
    // State numbers are never handed out twice, and handles neither: the
    // counters stay where they are.
    fPage = std::move(mState.fPage);
    fObjects = std::move(mState.fObjects);
    fTemplate = std::move(mState.fTemplate);
    fAllHidden = mState.fAllHidden;
    fHistory = std::move(mState.fHistory);
    Touch();
}

void TVectorPage::LockUpdate() {
    ++fLockCount;
}

void TVectorPage::UnlockUpdate() {
    if (fLockCount == 0)
        return;
    if (--fLockCount == 0 && fChangedWhileLocked) {
        fChangedWhileLocked = false;
        Q_EMIT Changed();
    }
}

void TVectorPage::Touch() {
    ++fRevision;
    if (fLockCount > 0)
        fChangedWhileLocked = true;
    else
        Q_EMIT Changed();
}

void TVectorPage::DrawObjectToImage(int mHandle, bool mAntialias) {
    if (IndexOfObj(mHandle) < 0)
        return;
    DrawObjects({mHandle}, mAntialias);
}

void TVectorPage::DrawAllObjectsToImage(bool mAntialias) {
    QList<int> handles;
    for (const TSlot &slot : fObjects)
        handles << slot.fHandle;
    DrawObjects(handles, mAntialias);
}

namespace {

bool PaintsDirectly(QImage::Format mFormat) {
    return mFormat == QImage::Format_RGB32 || mFormat == QImage::Format_ARGB32 ||
           mFormat == QImage::Format_ARGB32_Premultiplied;
}

// True when every pixel of `mArea` in `mImage` (32-bit) passes `mFits`.
template <class F> bool AreaFits(const QImage &mImage, const QRect &mArea, F &&mFits) {
    for (int y = mArea.top(); y <= mArea.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mImage.constScanLine(y));
        for (int x = mArea.left(); x <= mArea.right(); ++x)
            if (!mFits(line[x]))
                return false;
    }
    return true;
}

} // namespace

void TVectorPage::DrawObjects(const QList<int> &mHandles, bool mAntialias) {
    if (fPage.Image().isNull())
        return;
    QList<int> visible;
    QRect drawn;
    for (int handle : mHandles) {
        const TVectObject &object = Obj(handle);
        if (!object.fVisible || object.fWidth <= 0 || object.fHeight <= 0)
            continue;
        visible << handle;
        drawn |= object.Rect();
    }
    drawn &= fPage.Image().rect();
    if (visible.isEmpty() || drawn.isEmpty())
        return;

    const QImage original = fPage.Image();
    const QImage::Format format = original.format();
    QImage work = PaintsDirectly(format)
                      ? original
                      : original.convertToFormat(original.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                            : QImage::Format_RGB32);
    // Point sizes of the field fonts are real points on the page.
    work.setDotsPerMeterX(qRound(DpiX() / 0.0254));
    work.setDotsPerMeterY(qRound(DpiY() / 0.0254));
    {
        QPainter painter(&work);
        for (int handle : visible)
            PaintVectObject(painter, Obj(handle), mAntialias);
    }

    // Keep the page's own format when what was drawn fits it, so a 1-bit scan
    // stays 1-bit after black text was burned into it.
    if (format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8) {
        const QList<QRgb> table = original.colorTable();
        const QSet<QRgb> colours(table.begin(), table.end());
        if (AreaFits(work, drawn, [&](QRgb c) { return colours.contains(c | 0xff000000u); }))
            work = work.convertToFormat(format, table, Qt::ThresholdDither | Qt::AvoidDither);
    } else if (format == QImage::Format_Grayscale8) {
        if (AreaFits(work, drawn, [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }))
            work = work.convertToFormat(QImage::Format_Grayscale8);
    }
    work.setDotsPerMeterX(original.dotsPerMeterX());
    work.setDotsPerMeterY(original.dotsPerMeterY());
    fPage.SetImage(work);
    Touch();
}

void PaintVectObject(QPainter &mPainter, const TVectObject &mObject, bool mAntialias) {
    const QRect box = mObject.Rect();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    mPainter.save();
    mPainter.setRenderHint(QPainter::Antialiasing, mAntialias);
    mPainter.setRenderHint(QPainter::TextAntialiasing, mAntialias);
    mPainter.setRenderHint(QPainter::SmoothPixmapTransform, mAntialias);
    mPainter.setClipRect(box);

    if (mObject.fKind == iekBITMAP) {
        if (!mObject.fPicture.isNull())
            mPainter.drawImage(box, mObject.fPicture);
        mPainter.restore();
        return;
    }

    if (mObject.fBrushStyle == bsSolid)
        mPainter.fillRect(box, mObject.fBrushColor);
    if (mObject.fBorderStyle == psSolid) {
        mPainter.setPen(QPen(mObject.fBorderColor, 1));
        mPainter.setBrush(Qt::NoBrush);
        mPainter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    if (!mObject.fText.isEmpty()) {
        EnsureFieldFonts();
        QFont font(mObject.fFont.fName);
        // A size from a damaged map must not make the text engine crawl.
        font.setPointSize(std::clamp(mObject.fFont.fSize, 1, 1000));
        font.setBold(mObject.fFont.fBold);
        font.setItalic(mObject.fFont.fItalic);
        font.setUnderline(mObject.fFont.fUnderline);
        font.setStrikeOut(mObject.fFont.fStrikeOut);
        font.setStyleStrategy(mAntialias ? QFont::PreferAntialias : QFont::NoAntialias);
        mPainter.setFont(font);
        mPainter.setPen(mObject.fPenColor);
        if (mObject.fCharsBrushStyle == bsSolid) {
            mPainter.setBackgroundMode(Qt::OpaqueMode);
            mPainter.setBackground(mObject.fBrushColor);
        }
        int flags = Qt::AlignTop | Qt::TextWordWrap;
        flags |= mObject.fTextAlign == iejCenter  ? Qt::AlignHCenter
                 : mObject.fTextAlign == iejRight ? Qt::AlignRight
                                                  : Qt::AlignLeft;
        QString text = mObject.fText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        mPainter.drawText(box, flags, text);
    }
    mPainter.restore();
}

void EnsureFieldFonts() {
    static bool done = false;
    if (done || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    done = true;
    bool haveTahoma = false;
    for (const char *file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            haveTahoma = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 || haveTahoma;
    if (!haveTahoma)
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}
