#include "imaging/VectorPage.h"

#include "imaging/PageMemory.h"

#include "util/InkvaleError.h"
#include "util/StringUtils.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cstring>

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
    // The index remembered is checked against the slot, so a change of the
    // objects (added, removed, undone) costs at most one search per handle.
    const auto found = fIndexOfHandle.constFind(mHandle);
    if (found != fIndexOfHandle.constEnd() && *found < int(fObjects.size()) &&
        fObjects[size_t(*found)].fHandle == mHandle)
        return *found;
    for (size_t i = 0; i < fObjects.size(); ++i) {
        if (fObjects[i].fHandle == mHandle) {
            fIndexOfHandle.insert(mHandle, int(i));
            return int(i);
        }
    }
    fIndexOfHandle.remove(mHandle);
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

// True when every pixel of `mImage` (32-bit) passes `mFits`.
template <class F> bool AllFit(const QImage &mImage, F &&mFits) {
    for (int y = 0; y < mImage.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mImage.constScanLine(y));
        for (int x = 0; x < mImage.width(); ++x)
            if (!mFits(line[x]))
                return false;
    }
    return true;
}

// Formats the fields are painted in directly.
bool PaintsDirectly(QImage::Format mFormat) {
    return mFormat == QImage::Format_RGB32 || mFormat == QImage::Format_ARGB32 ||
           mFormat == QImage::Format_ARGB32_Premultiplied;
}

// Opaque formats with eight bits a channel: whatever was painted fits them.
bool HoldsEveryColour(QImage::Format mFormat) {
    return PaintsDirectly(mFormat) || mFormat == QImage::Format_RGB888 || mFormat == QImage::Format_BGR888 ||
           mFormat == QImage::Format_RGBX8888;
}

bool IsPalette(QImage::Format mFormat) {
    return mFormat == QImage::Format_Mono || mFormat == QImage::Format_MonoLSB || mFormat == QImage::Format_Indexed8;
}

// Puts `mPatch` (any format) into `mImage` at `mAt`, in `mImage`'s format.
// For palette images every colour of the patch must be in the palette.
void PutPatch(QImage &mImage, const QImage &mPatch, const QPoint &mAt) {
    if (IsPalette(mImage.format())) {
        const QList<QRgb> table = mImage.colorTable();
        QHash<QRgb, int> index;
        for (int i = int(table.size()) - 1; i >= 0; --i)
            index.insert(table[i] | 0xff000000u, i);
        const QImage patch = mPatch.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < patch.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(patch.constScanLine(y));
            for (int x = 0; x < patch.width(); ++x)
                mImage.setPixel(mAt.x() + x, mAt.y() + y, uint(index.value(line[x] | 0xff000000u)));
        }
        return;
    }
    const QImage patch = mPatch.convertToFormat(mImage.format());
    const qsizetype offset = qsizetype(mAt.x()) * mImage.depth() / 8;
    const qsizetype bytes = qsizetype(patch.width()) * patch.depth() / 8;
    for (int y = 0; y < patch.height(); ++y)
        std::memcpy(mImage.scanLine(mAt.y() + y) + offset, patch.constScanLine(y), size_t(bytes));
}

} // namespace

void TVectorPage::DrawObjects(const QList<int> &mHandles, bool mAntialias) {
    QList<int> visible;
    for (int handle : mHandles) {
        const TVectObject &object = Obj(handle);
        if (object.fVisible && object.fWidth > 0 && object.fHeight > 0)
            visible << handle;
    }
    if (visible.isEmpty())
        return;
    // The pixels are replaced, so a page held encoded is decoded for this
    // only and not kept decoded besides; pixels it kept are taken over.
    QImage image = fPage.TakeImage();
    if (image.isNull())
        return;
    const int dpmX = image.dotsPerMeterX(), dpmY = image.dotsPerMeterY();
    // The view lets go of its own reference, so a page held by the view alone
    // is changed in place rather than copied for every field.
    fPage.SetImage(QImage());
    bool changed = false;
    for (int handle : visible)
        changed = DrawObjectPatch(image, Obj(handle), mAntialias) || changed;
    image.setDotsPerMeterX(dpmX);
    image.setDotsPerMeterY(dpmY);
    fPage.SetImage(image);
    if (changed)
        Touch();
}

bool TVectorPage::DrawObjectPatch(QImage &mImage, const TVectObject &mObject, bool mAntialias) const {
    const QRect box = mObject.Rect() & mImage.rect();
    if (box.isEmpty())
        return false;
    // Only the object's box is painted, in 32 bits, and put back: a whole
    // 300-DPI page converted for each field costs more than all the fields.
    // One object after the other gives what painting them all at once gives,
    // as each paints only inside its own box.
    const QImage::Format format = mImage.format();
    const QImage::Format paintFormat = PaintsDirectly(format)     ? format
                                       : mImage.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32;
    QImage patch = mImage.copy(box).convertToFormat(paintFormat);
    if (patch.isNull())
        return false;
    // Point sizes of the field fonts are real points on the page.
    patch.setDotsPerMeterX(qRound(DpiX() / 0.0254));
    patch.setDotsPerMeterY(qRound(DpiY() / 0.0254));
    {
        QPainter painter(&patch);
        painter.translate(-box.topLeft());
        PaintVectObject(painter, mObject, mAntialias);
    }

    // The page keeps its own format when what was drawn fits it, so a 1-bit
    // scan stays 1-bit after black text was burned into it; otherwise it
    // becomes 32-bit.
    bool fits = HoldsEveryColour(format);
    if (IsPalette(format)) {
        const QList<QRgb> table = mImage.colorTable();
        const QSet<QRgb> colours(table.begin(), table.end());
        fits = AllFit(patch, [&](QRgb c) { return colours.contains(c | 0xff000000u); });
    } else if (format == QImage::Format_Grayscale8) {
        fits = AllFit(patch, [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    }
    if (!fits && fKeepBilevel && mImage.depth() == 1) {
        patch = patch.convertToFormat(format, mImage.colorTable(), Qt::ThresholdDither | Qt::AvoidDither);
        fits = !patch.isNull();
    }
    if (!fits) {
        QImage colour = mImage.convertToFormat(paintFormat);
        if (colour.isNull())
            return false; // no memory for the page in colour: it stays as it was
        mImage = colour;
    }
    if (!mImage.isDetached())
        mImage = PageImageCopy(mImage); // shared with the document: copied once, into page memory
    PutPatch(mImage, patch, box.topLeft());
    return true;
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
