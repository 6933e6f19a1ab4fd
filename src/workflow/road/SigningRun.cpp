#include "workflow/road/SigningRun.h"

#include "model/OverlayOutput.h"
#include "util/CodePage.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/road/DataEntry.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/window/MainSettings.h"
#include "workflow/road/ProcessFrame.h"
#include "workflow/road/ScriptGenerator.h"
#include "workflow/document/SignDocument.h"
#include "workflow/interaction/UserInteraction.h"

#include <QLocale>

#include <algorithm>
#include <optional>

namespace {

constexpr int kPadPenSize = 8;
// More fields than this taking one signature at once are drawn under the
// wait window, with its progress and Cancel.
constexpr qsizetype kFieldsDrawnWithoutWait = 50;
const QString kCancelSigningQuestion = QStringLiteral("Cancel signing? The signatures given so far are dropped.");

QString NameOf(const TVectObject &mObject) {
    return FromCodePage(mObject.fName);
}

QList<int> SignatureObjects(const TVectorPage &mView) {
    QList<int> handles;
    for (int i = 0; i < mView.ObjectsCount(); ++i) {
        const int h = mView.GetObjFromIndex(i);
        if (mView.Obj(h).fID == otSignature)
            handles << h;
    }
    return handles;
}

// A signature whose condition names a field is asked only when that field
// was answered: a check box by a tick (it answers "0" when left unticked),
// any other field by a non-empty answer.
bool ConditionMet(const TSignDocument &mDoc, const TVectObject &mObject) {
    if (!mObject.fUserData)
        return true;
    const QString condition = Trim(mObject.fUserData->Selections);
    if (condition.isEmpty())
        return true;
    const QString answer = Trim(mDoc.fAnswerList.Value(condition));
    if (answer.isEmpty())
        return false;
    const auto &objects = mDoc.fItemManager.ObjList();
    const bool checkBox = std::any_of(objects.begin(), objects.end(), [&](const auto &o) {
        return o->fObjType == otCheckBox && SameText(o->fName, condition);
    });
    return !checkBox || answer != QStringLiteral("0");
}

void PutViewIntoPage(TSignDocument &mDoc, int mIndex) {
    if (mIndex < 0 || mIndex >= mDoc.PageCount())
        return;
    TPage &page = mDoc.fPages.Page(mIndex);
    page.SetChangedImage(mDoc.fPageView.Image());
    page.fDpiX = mDoc.fPageView.DpiX();
    page.fDpiY = mDoc.fPageView.DpiY();
}

// A 1-bit scan stays 1-bit while it is signed, as a bitmap drawn on keeps its
// depth: the anti-aliased ink would otherwise leave the page in colour, 32
// times its size, for every signed page of a long document.
class TKeepBilevelScope {
public:
    explicit TKeepBilevelScope(TVectorPage &mView) : fView(mView), fWas(mView.KeepBilevel()) {
        fView.SetKeepBilevel(true);
    }
    ~TKeepBilevelScope() { fView.SetKeepBilevel(fWas); }
    TKeepBilevelScope(const TKeepBilevelScope &) = delete;
    TKeepBilevelScope &operator=(const TKeepBilevelScope &) = delete;

private:
    TVectorPage &fView;
    bool fWas;
};

} // namespace

bool TSigningRun::ExecuteProcess() {
    TProcessFrame frame(fDoc, fWindow);
    if (fDoc.PageCount() == 0)
        return true;
    TKeepBilevelScope keepBilevel(fDoc.fPageView);
    CopyPages(fDoc.fPages, fDoc.fMViewBuffer, -1);
    fDoc.ClearSignatureCache();
    fEventsBefore = fDoc.fSignatureEvents.size();
    TFlagScope processing(fDoc.fProcessingDataEntry);
    const int pages = fDoc.PageCount();
    // A page whose signatures are all passed over by their conditions is
    // skipped; the run goes on to the pages after it.
    bool anyPage = false;
    bool signedAny = false;
    for (int n = 1; n <= pages; ++n) {
        if (fDoc.fItemManager.ObjectCount({otSignature}, n) == 0)
            continue;
        fWindow.SelectPage(n - 1);
        if (fDoc.fPageView.ObjectsCount() == 0)
            continue;
        fPage = n;
        anyPage = true;
        const TPageResult result = fDoc.fDirectMode ? DirectPage(n) : OverlayPage(n);
        if (result == prCancelled)
            return false;
        signedAny = signedAny || result == prSigned;
    }
    if (anyPage && !signedAny)
        throw EInkvale(QStringLiteral("Nothing to sign."));
    return true;
}

bool TSigningRun::Cancelled() {
    CopyPages(fDoc.fMViewBuffer, fDoc.fPages, -1);
    // The pages are back as they were: so is their record.
    if (fDoc.fSignatureEvents.size() > fEventsBefore)
        fDoc.fSignatureEvents.resize(fEventsBefore);
    fWindow.SelectPage(0);
    return false;
}

bool TSigningRun::SignField(int hObj, int mPage, TNamesUsed &mNames) {
    const QString name = NameOf(fDoc.fPageView.Obj(hObj));
    if (fDrawn.contains(hObj)) {
        // Drawn already with an earlier field of its name.
    } else if (const QImage *cached = Cached(name)) {
        DrawCached(hObj, *cached);
    } else {
        const QString prompt = QStringLiteral("Page %1 - %2").arg(mPage).arg(mNames.DisplayText(name));
        if (!CaptureFieldSignature(hObj, prompt))
            return false;
    }
    return ApplyCachedSignatures(hObj);
}

TSigningRun::TPageResult TSigningRun::OverlayPage(int mPage) {
    TVectorPage &view = fDoc.fPageView;
    TNamesUsed names;
    bool signedAny = false;
    fDrawn.clear();
    fSignedAt.clear();
    fPageIndexed = fPageApplied = false;
    for (int h : SignatureObjects(view)) {
        if (!ConditionMet(fDoc, view.Obj(h)))
            continue;
        if (!SignField(h, mPage, names)) {
            Cancelled();
            return prCancelled;
        }
        signedAny = true;
    }
    if (!signedAny)
        return prPassedOver;
    PutViewIntoPage(fDoc, mPage - 1);
    return prSigned;
}

TSigningRun::TPageResult TSigningRun::DirectPage(int mPage) {
    TVectorPage &view = fDoc.fPageView;
    TDataEntry entry(fDoc, fWindow, fUi, fSettings);
    entry.HideAllPageObjects();
    view.SetAllObjectsHidden(false);
    TNamesUsed names;
    bool signedAny = false;
    fDrawn.clear();
    fSignedAt.clear();
    fPageIndexed = fPageApplied = false;
    for (int h : SignatureObjects(view)) {
        if (!ConditionMet(fDoc, view.Obj(h)))
            continue;
        if (!SignField(h, mPage, names)) {
            Cancelled();
            view.SetAllObjectsHidden(true);
            return prCancelled;
        }
        view.ChangeObj(h, [](TVectObject &o) { o.fVisible = true; });
        const TVectObject &o = view.Obj(h);
        const int link = o.fUserData ? view.FindObjByName(ToCodePage(o.fUserData->Link)) : -1;
        if (o.fUserData && !o.fUserData->Link.isEmpty() && link >= 0) {
            const QString stamp = StampText(fSignedAt.value(h, fNow()));
            view.ChangeObj(link, [&](TVectObject &t) {
                t.fVisible = true;
                t.fBorderStyle = psClear;
                t.fPenColor = Qt::black;
                t.fText = stamp;
            });
        }
        signedAny = true;
    }
    if (!signedAny) {
        view.SetAllObjectsHidden(true);
        return prPassedOver;
    }
    entry.BurnCurrentPage();
    view.SetAllObjectsHidden(true);
    return prSigned;
}

bool TSigningRun::CaptureFieldSignature(int hObj, const QString &mPrompt) {
    TVectorPage &view = fDoc.fPageView;
    TSignatureRequest request;
    if (!mPrompt.isEmpty())
        request.fPrompt = mPrompt;
    request.fRequired = false;
    request.fWantCancelButton = fSettings.fWantCancel;
    request.fPenSize = kPadPenSize;
    fFieldName = NameOf(view.Obj(hObj));
    QImage signature;
    bool ok = false;
    for (;;) {
        ok = fUi.CaptureSignature(request, signature) && !signature.isNull();
        // A pad cancelled by a key or a click on an empty pad would drop every
        // signature given so far: that is asked first, and No signs on.
        if (ok || fDoc.fCacheSignList.isEmpty() || fUi.Confirm(kCancelSigningQuestion, false) == daYes)
            break;
    }
    fFieldName.clear();
    if (!ok)
        return false;
    const TVectObject &o = view.Obj(hObj);
    if (!o.fUserData)
        return false;
    QImage scratch = signature;
    if (o.fUserData->BrushStyle != bsSolid) {
        // The pad's paper colour, taken from its corner, becomes see-through.
        scratch = scratch.convertToFormat(QImage::Format_ARGB32);
        const QRgb paper = scratch.pixel(0, 0);
        for (int y = 0; y < scratch.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(scratch.scanLine(y));
            for (int x = 0; x < scratch.width(); ++x)
                if (line[x] == paper)
                    line[x] = qRgba(0, 0, 0, 0);
        }
    }
    scratch =
        scratch.scaled(std::max(1, o.fWidth), std::max(1, o.fHeight), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QString name = NameOf(o);
    DrawCached(hObj, scratch);
    fDoc.fCacheSignList.append({name, scratch});
    return true;
}

void TSigningRun::DrawCached(int hObj, const QImage &mImage) {
    TVectorPage &view = fDoc.fPageView;
    fDrawn.insert(hObj);
    // One time for the record and the stamp of a linked field.
    const QDateTime now = fNow();
    fSignedAt.insert(hObj, now);
    fDoc.fSignatureEvents.append({NameOf(view.Obj(hObj)), fPage, now});
    view.ChangeObj(hObj, [&](TVectObject &o) {
        o.fKind = iekBITMAP;
        o.fPicture = mImage;
    });
    view.DrawObjectToImage(hObj, true);
    StampLinkedField(hObj, now);
}

QString TSigningRun::StampText(const QDateTime &mTime) const {
    const QLocale locale;
    const QString format = fSettings.fStampFormat.isEmpty()
                               ? locale.dateFormat(QLocale::ShortFormat) + u' ' + locale.timeFormat(QLocale::LongFormat)
                               : fSettings.fStampFormat;
    return locale.toString(mTime, format);
}

void TSigningRun::StampLinkedField(int hObj) {
    StampLinkedField(hObj, fNow());
}

void TSigningRun::StampLinkedField(int hObj, const QDateTime &mTime) {
    TVectorPage &view = fDoc.fPageView;
    const TVectObject &o = view.Obj(hObj);
    if (!o.fUserData || o.fUserData->Link.isEmpty())
        return;
    const int link = view.FindObjByName(ToCodePage(o.fUserData->Link));
    if (link < 0)
        return;
    const QString stamp = StampText(mTime);
    view.ChangeObj(link, [&](TVectObject &t) { t.fText = stamp; });
    fDoc.fItemManager.RefreshObjBrushStyle(link);
    view.DrawObjectToImage(link, true);
    view.ChangeObj(link, [](TVectObject &t) { t.fText.clear(); });
    fDoc.fItemManager.RefreshObjBrushStyle(link);
}

const QImage *TSigningRun::Cached(const QString &mName) {
    const QList<TCachedSignature> &cache = fDoc.fCacheSignList;
    if (fCacheIndexed > cache.size()) {
        fCacheIndex.clear();
        fCacheIndexed = 0;
    }
    // The first of a name wins, as CachedSignature finds it.
    for (; fCacheIndexed < cache.size(); ++fCacheIndexed)
        fCacheIndex.insert(AsciiUpper(cache[fCacheIndexed].fName), fCacheIndexed);
    const auto found = fCacheIndex.constFind(AsciiUpper(mName));
    if (found == fCacheIndex.constEnd() || *found >= cache.size() || !SameText(cache[*found].fName, mName))
        return fDoc.CachedSignature(mName);
    return &cache[*found].fImage;
}

void TSigningRun::IndexPage() {
    TVectorPage &view = fDoc.fPageView;
    fPageFields.clear();
    for (int i = 0; i < view.ObjectsCount(); ++i) {
        const int h = view.GetObjFromIndex(i);
        fPageFields[AsciiUpper(NameOf(view.Obj(h)))] << h;
    }
    fPageIndexed = true;
    fPageApplied = false;
    fNamesApplied.clear();
}

bool TSigningRun::ApplyCachedSignatures(int hObj) {
    TVectorPage &view = fDoc.fPageView;
    if (!fPageIndexed)
        IndexPage();
    // The first time on a page every cached signature has its fields; then
    // only the name of the field just signed can have fields left.
    QList<int> fields;
    if (!fPageApplied) {
        for (int i = 0; i < view.ObjectsCount(); ++i)
            fields << view.GetObjFromIndex(i);
        fPageApplied = true;
        for (auto it = fPageFields.cbegin(); it != fPageFields.cend(); ++it)
            if (Cached(it.key()))
                fNamesApplied.insert(it.key());
    } else {
        const QString name = AsciiUpper(NameOf(view.Obj(hObj)));
        if (fNamesApplied.contains(name))
            return true;
        fNamesApplied.insert(name);
        fields = fPageFields.value(name);
    }
    // A field drawn once keeps its signature and the time stamped with it:
    // drawn again, a later stamp would print over the first.
    QList<std::pair<int, const QImage *>> toDraw;
    for (int h : std::as_const(fields))
        if (h != hObj && !fDrawn.contains(h))
            if (const QImage *cached = Cached(NameOf(view.Obj(h))))
                toDraw.append({h, cached});
    std::optional<TWaitScope> wait;
    if (toDraw.size() > kFieldsDrawnWithoutWait)
        wait.emplace(fUi, QString(), true);
    for (qsizetype i = 0; i < toDraw.size(); ++i) {
        if (wait && !fUi.WaitProgress(QStringLiteral("Signing..."), i, toDraw.size()))
            return false;
        DrawCached(toDraw[i].first, *toDraw[i].second);
    }
    return true;
}
