/*
 * Decides whether a PDF page's content only places one image over the page, with nothing else that
 * shows beyond invisible OCR text, harmless graphics states and clips that keep the whole page.
 * Content streams are decoded under a byte cap by a pipeline that throws once the cap is passed,
 * then joined into one temporary stream and handed to qpdf's content parser, whose callbacks
 * TContentCheck receives. The check gathers operands until each operator, tracks the current
 * matrix, text render mode and saved states, and refuses at the first operator that could show
 * something else. Form XObjects are checked by a nested TContentCheck one level deeper, and the
 * matrix and box helpers compare the recorded image matrix with the page box.
 */
#include "imaging/PdfContentCheck.h"

#include <QByteArray>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// How far the image may miss the page box, in points and as a share of its size.
constexpr double cBoxTolerancePoints = 1.0;
constexpr double cBoxToleranceShare = 0.002;
// Deeper nesting of saved states than any scanner writes.
constexpr size_t cMaxStateDepth = 64;
// Forms within forms deeper than an OCR layer needs (and a form that draws itself).
constexpr int cMaxFormDepth = 4;

// The larger of one point and 0.2% of the size: a 612-point width gives 1.224 points, while a
// 300-point one gives 1 point.
double Tolerance(double mSize) {
    return std::max(cBoxTolerancePoints, cBoxToleranceShare * std::abs(mSize));
}

// An ExtGState that changes nothing of how an opaque image looks.
bool HarmlessExtGState(QPDFObjectHandle mState) {
    // Every key must leave an opaque image's look unchanged; an empty dictionary passes, and
    // anything that is no dictionary fails.
    if (!mState.isDictionary())
        return false;
    static const std::set<std::string> harmless = {"/Type", "/LW",  "/LC", "/LJ", "/ML", "/D",  "/RI",  "/OP",
                                                   "/op",   "/OPM", "/FL", "/SM", "/SA", "/TK", "/Font"};
    for (const std::string &key : mState.getKeys()) {
        QPDFObjectHandle value = mState.getKey(key);
        if (harmless.count(key))
            continue;
        // Constant alpha passes only at full opacity (1 or more).
        if ((key == "/CA" || key == "/ca") && value.isNumber() && NumberOf(value) >= 1)
            continue;
        if (key == "/AIS" && value.isBool() && !value.getBoolValue())
            continue;
        if (key == "/SMask" && value.isName() && value.getName() == "/None")
            continue;
        if (key == "/BM" && value.isName() && (value.getName() == "/Normal" || value.getName() == "/Compatible"))
            continue;
        // Any key not listed, or a listed one with another value, makes the state count as one
        // that changes the image.
        return false;
    }
    return true;
}

// Takes decoded bytes up to a cap; past it, it stops qpdf's decoding by
// throwing, which qpdf takes as the end of the stream.
class TCappedSink : public Pipeline {
public:
    struct EFull : std::exception {};
    TCappedSink(size_t mCap, std::string *mOut) : Pipeline("capped stream", nullptr), fCap(mCap), fOut(mOut) {}
    void write(unsigned char const *mData, size_t mLength) override {
        // Only the room left under the cap is kept or counted from this piece. Example: with cap
        // 10 and 8 bytes taken, a 5-byte piece keeps 2, sets fOver and throws, and
        // ReadStreamCapped catches the throw.
        const size_t room = fCap - fSize;
        const size_t taken = std::min(room, mLength);
        if (fOut)
            fOut->append(reinterpret_cast<const char *>(mData), taken);
        fSize += taken;
        if (mLength > room) {
            fOver = true;
            throw EFull();
        }
    }
    void finish() override {}
    bool Over() const { return fOver; }

private:
    size_t fCap;
    std::string *fOut;
    size_t fSize = 0;
    bool fOver = false;
};

} // namespace

TStreamRead ReadStreamCapped(QPDFObjectHandle mStream, size_t mCap, std::string *mOut) {
    if (mOut)
        mOut->clear();
    if (!mStream.isStream())
        return srDamaged;
    TCappedSink sink(mCap, mOut);
    bool ok = false;
    try {
        // An EFull from the sink is caught here, and sink.Over() then reports srOverCap whatever
        // pipeStreamData would have returned.
        ok = mStream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, true, false);
    } catch (const TCappedSink::EFull &) {
    } catch (const std::exception &) {
        // Other decoding failures count as damage unless the cap had already been passed.
        ok = false;
    }
    if (sink.Over())
        return srOverCap;
    return ok ? srWhole : srDamaged;
}

bool ParseContentCapped(QPDFObjectHandle mContents, size_t mCap, QPDFObjectHandle::ParserCallbacks *mCallbacks) {
    std::vector<QPDFObjectHandle> streams;
    if (mContents.isArray()) {
        for (int i = 0; i < mContents.getArrayNItems(); ++i)
            streams.push_back(mContents.getArrayItem(i));
    } else {
        streams.push_back(mContents);
    }
    // Content that belongs to no document cannot receive the joined stream, so nothing is parsed.
    QPDF *owner = mContents.getOwningQPDF();
    if (!owner)
        return false;
    // The pieces joined as a page's contents are: one stream, a line break
    // between pieces.
    std::string content, piece;
    for (QPDFObjectHandle &stream : streams) {
        if (!stream.isStream())
            continue; // qpdf skips what is no stream too
        // Testing content.size() > mCap first keeps mCap - content.size() from wrapping below
        // zero, since each added line break can take the joined size one byte further. Each piece
        // gets only the room that is left.
        if (content.size() > mCap || ReadStreamCapped(stream, mCap - content.size(), &piece) != srWhole)
            return false;
        content += piece;
        content += '\n';
    }
    // A temporary stream in the owning document lets qpdf's parser read the joined bytes as one
    // content; the local string is released right after.
    QPDFObjectHandle joined = owner->newStream(content);
    content = std::string();
    // The stream stays in the document's table: only its bytes are let go.
    struct TRelease {
        QPDFObjectHandle &fStream;
        // Runs on return and also when parseContentStream throws, so the joined bytes never
        // outlive the parse.
        ~TRelease() {
            fStream.replaceStreamData(std::string(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
    } release{joined};
    QPDFObjectHandle::parseContentStream(joined, mCallbacks);
    return true;
}

double NumberOf(QPDFObjectHandle mNumber) {
    if (mNumber.isInteger())
        return double(mNumber.getIntValue());
    bool ok = false;
    const double value = QByteArray::fromStdString(mNumber.getRealValue()).toDouble(&ok);
    return ok ? value : 0.0;
}

QPDFObjectHandle DictItem(QPDFObjectHandle mDict, const std::string &mKey) {
    return mDict.isDictionary() ? mDict.getKey(mKey) : QPDFObjectHandle::newNull();
}

// Row-vector product, as cm composes matrices: Times({2,0,0,2,0,0}, {1,0,0,1,10,20}) gives
// {2,0,0,2,10,20}, which scales by 2 and then moves by (10, 20).
TMatrix Times(const TMatrix &m, const TMatrix &n) {
    return {m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
            m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

bool MapsToBox(const TMatrix &mMatrix, double mX, double mY, double mW, double mH, TBox &mBox) {
    // Only positive scales on the axes pass; with {612,0,0,792,0,0} the unit square becomes the
    // box 0, 0, 612, 792.
    if (mMatrix[1] != 0 || mMatrix[2] != 0 || mMatrix[0] <= 0 || mMatrix[3] <= 0)
        return false;
    const double x0 = mMatrix[0] * mX + mMatrix[4], y0 = mMatrix[3] * mY + mMatrix[5];
    const double x1 = mMatrix[0] * (mX + mW) + mMatrix[4], y1 = mMatrix[3] * (mY + mH) + mMatrix[5];
    // min and max still order the corners when mW or mH is negative, as a re may give.
    mBox = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    return true;
}

bool SameBox(const TBox &mA, const TBox &mPage) {
    const double tx = Tolerance(mPage.Width()), ty = Tolerance(mPage.Height());
    // Each edge may miss by the tolerance of the page's width (left, right) or height (bottom,
    // top).
    return std::abs(mA.fLeft - mPage.fLeft) <= tx && std::abs(mA.fRight - mPage.fRight) <= tx &&
           std::abs(mA.fBottom - mPage.fBottom) <= ty && std::abs(mA.fTop - mPage.fTop) <= ty;
}

bool CoversBox(const TBox &mA, const TBox &mPage) {
    const double tx = Tolerance(mPage.Width()), ty = Tolerance(mPage.Height());
    // Each edge may fall short of the page's edge by the tolerance; reaching beyond it has no
    // limit.
    return mA.fLeft <= mPage.fLeft + tx && mA.fRight >= mPage.fRight - tx && mA.fBottom <= mPage.fBottom + ty &&
           mA.fTop >= mPage.fTop - ty;
}

TBox BoxOf(QPDFObjectHandle mRect) {
    const double llx = NumberOf(mRect.getArrayItem(0)), lly = NumberOf(mRect.getArrayItem(1));
    const double urx = NumberOf(mRect.getArrayItem(2)), ury = NumberOf(mRect.getArrayItem(3));
    // The corners are ordered, so a rectangle given from upper right to lower left gives the same
    // box.
    return {std::min(llx, urx), std::min(lly, ury), std::max(llx, urx), std::max(lly, ury)};
}

void TContentCheck::handleObject(QPDFObjectHandle mObject) {
    // Inline images are refused outright, so only an image XObject can be the page's image.
    if (mObject.isInlineImage()) {
        Refuse();
        return;
    }
    if (!mObject.isOperator()) {
        fOperands.push_back(mObject);
        return;
    }
    // Each operator sees exactly the operands since the previous one, and they are dropped after
    // it.
    Operator(mObject.getOperatorValue());
    fOperands.clear();
}

void TContentCheck::Refuse() {
    // terminateParsing stops qpdf's parser, so nothing after the first refusal is looked at.
    fFits = false;
    terminateParsing();
}

bool TContentCheck::Numbers(size_t mCount, double *mOut) {
    // The count must match exactly: "1 0 0 1 0 0 0 cm", with seven numbers, fails.
    if (fOperands.size() != mCount)
        return false;
    for (size_t i = 0; i < mCount; ++i) {
        if (!fOperands[i].isNumber())
            return false;
        mOut[i] = NumberOf(fOperands[i]);
    }
    return true;
}

void TContentCheck::Operator(const std::string &mOp) {
    // What sets state, colour, fonts and marks shows nothing by itself.
    static const std::set<std::string> quiet = {
        "w",   "J",   "j",   "M",   "d",  "ri", "i",  "g",  "G",  "rg", "RG", "k",  "K",  "cs", "CS", "sc", "SC", "scn",
        "SCN", "BMC", "BDC", "EMC", "MP", "DP", "BT", "ET", "Tf", "Td", "TD", "Tm", "T*", "Tc", "Tw", "Tz", "TL", "Ts"};
    static const std::set<std::string> showText = {"Tj", "TJ", "'", "\""};
    static const std::set<std::string> pathParts = {"m", "l", "c", "v", "y", "h"};
    if (quiet.count(mOp))
        return;
    if (mOp == "q") {
        // Saves past the depth limit refuse the page instead of growing the stack.
        if (fSaved.size() >= cMaxStateDepth)
            return Refuse();
        fSaved.push_back(fState);
    } else if (mOp == "Q") {
        // A Q without a matching q is ignored.
        if (!fSaved.empty()) {
            fState = fSaved.back();
            fSaved.pop_back();
        }
    } else if (mOp == "cm") {
        double m[6];
        if (!Numbers(6, m))
            return Refuse();
        // The new matrix goes on the left of the current one, because cm works inside the current
        // space.
        fState.fMatrix = Times({m[0], m[1], m[2], m[3], m[4], m[5]}, fState.fMatrix);
    } else if (mOp == "Tr") {
        double mode = 0;
        if (!Numbers(1, &mode))
            return Refuse();
        // Fractional modes are truncated, so 3.5 counts as the invisible mode 3.
        fState.fTextMode = int(mode);
    } else if (showText.count(mOp)) {
        // Render mode 3 draws nothing: the text layer of OCR.
        if (fState.fTextMode != 3)
            return Refuse();
    } else if (mOp == "re") {
        double r[4];
        TBox box;
        if (!Numbers(4, r) || !MapsToBox(fState.fMatrix, r[0], r[1], r[2], r[3], box))
            return Refuse();
        // Rectangles are kept as page-space boxes until the path ends; a matrix that turns or
        // mirrors a rectangle refuses the page.
        fPathRects.push_back(box);
    } else if (pathParts.count(mOp)) {
        fPathOther = true;
    } else if (mOp == "W" || mOp == "W*") {
        // The clip takes effect at the n that ends the path.
        fClipPending = true;
    } else if (mOp == "n") {
        // A clip must keep the whole page; a path ended unpainted shows nothing.
        if (fClipPending && (fPathOther || fPathRects.size() != 1 || !CoversBox(fPathRects[0], fPageBox)))
            return Refuse();
        // Painting operators such as f or S reach the final branch and refuse, so n is the one way
        // a path may end.
        fPathRects.clear();
        fPathOther = fClipPending = false;
    } else if (mOp == "gs") {
        // The name is looked up in the current resources' /ExtGState; a missing entry is null and
        // refused.
        if (fOperands.size() != 1 || !fOperands[0].isName() ||
            !HarmlessExtGState(DictItem(DictItem(fResources, "/ExtGState"), fOperands[0].getName())))
            return Refuse();
    } else if (mOp == "Do") {
        if (fOperands.size() != 1 || !fOperands[0].isName())
            return Refuse();
        QPDFObjectHandle xobject = DictItem(DictItem(fResources, "/XObject"), fOperands[0].getName());
        // Forms are followed wherever they appear, so an OCR text layer inside a form is checked
        // too.
        if (xobject.isStream() && xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form"))
            return CheckForm(xobject);
        // Only one image is allowed, only in the page's own content, never inside a form.
        if (fImage.isInitialized() || fFormDepth > 0 || !xobject.isStream() ||
            !xobject.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            return Refuse();
        fImage = xobject;
        // The matrix at the Do is the one the caller compares with the page box.
        fImageMatrix = fState.fMatrix;
    } else {
        Refuse(); // painting, shading, inline images, anything unknown
    }
}

void TContentCheck::CheckForm(QPDFObjectHandle mForm) {
    // The depth limit also ends a form that draws itself, after four levels.
    if (fFormDepth >= cMaxFormDepth)
        return Refuse();
    QPDFObjectHandle dict = mForm.getDict();
    // The form starts from a copy of the current state, so its changes do not leak back into the
    // page's content.
    TState state = fState;
    QPDFObjectHandle matrix = dict.getKey("/Matrix");
    if (matrix.isArray()) {
        if (matrix.getArrayNItems() != 6)
            return Refuse();
        TMatrix m;
        for (int i = 0; i < 6; ++i) {
            if (!matrix.getArrayItem(i).isNumber())
                return Refuse();
            m[size_t(i)] = NumberOf(matrix.getArrayItem(i));
        }
        // The form's /Matrix applies inside the matrix current at the Do.
        state.fMatrix = Times(m, state.fMatrix);
    }
    QPDFObjectHandle resources = dict.getKey("/Resources");
    // A form without resources of its own uses those of its caller.
    TContentCheck inner(resources.isDictionary() ? resources : fResources, fPageBox, state, fFormDepth + 1);
    try {
        // The form's own stream is its content, read under the scan cap; a parse error from qpdf
        // is also a refusal.
        if (!ParseContentCapped(mForm, cMaxScanContentBytes, &inner))
            return Refuse();
    } catch (const std::exception &) {
        return Refuse();
    }
    // The form must have passed and drawn no image.
    if (!inner.fFits || inner.fImage.isInitialized())
        return Refuse();
}
