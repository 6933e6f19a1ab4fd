#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// Reading a PDF page's content for the scanned-page loader: whether it only
// draws one image over the page, and the matrices and boxes that decides it
// with. Coordinates are PDF points.

/// A number's value read in the C locale: qpdf reads reals through the C
/// library, which takes "140.4" for 140 under a locale with a decimal comma.
double NumberOf(QPDFObjectHandle mNumber);

/// The most bytes a content stream (a page's, or a form's) may inflate to
/// before the document is refused: far beyond the drawing of any real page,
/// small enough that a stream of blanks costs neither memory nor minutes.
constexpr size_t cMaxContentBytes = 128u << 20;
/// The most bytes of a page's content the scanned-page check reads: a scan
/// draws one image, perhaps under an invisible OCR text layer. A longer
/// content draws more than a scan and is left to the renderer.
constexpr size_t cMaxScanContentBytes = 4u << 20;

/// Why a stream's decoded bytes were not all read.
enum TStreamRead { srWhole, srOverCap, srDamaged };

/// Decodes `mStream` (the filters qpdf undoes without loss) piece by piece
/// into `mOut`, keeping at most `mCap` bytes; with `mOut` null the bytes are
/// only counted. srOverCap as soon as the stream gives more (reading stops
/// there), srDamaged when its data breaks off or cannot be decoded (`mOut`
/// then holds what came before).
TStreamRead ReadStreamCapped(QPDFObjectHandle mStream, size_t mCap, std::string *mOut);

/// Parses the content `mContents` (a stream or an array of them, as a page's
/// /Contents) read as ReadStreamCapped with `mCap`. False, parsing nothing,
/// when it is longer or cannot be decoded; qpdf's parse errors pass through.
bool ParseContentCapped(QPDFObjectHandle mContents, size_t mCap, QPDFObjectHandle::ParserCallbacks *mCallbacks);

/// `mDict`'s `mKey`, or null when `mDict` is no dictionary.
QPDFObjectHandle DictItem(QPDFObjectHandle mDict, const std::string &mKey);

using TMatrix = std::array<double, 6>; // a b c d e f, as a PDF's cm

/// `m` then `n`, as cm concatenates them.
TMatrix Times(const TMatrix &m, const TMatrix &n);

struct TBox {
    double fLeft = 0, fBottom = 0, fRight = 0, fTop = 0;
    double Width() const { return fRight - fLeft; }
    double Height() const { return fTop - fBottom; }
};

/// An axis-aligned matrix maps the unit square (or a rectangle) to a box;
/// false for a matrix that turns, shears or mirrors.
bool MapsToBox(const TMatrix &mMatrix, double mX, double mY, double mW, double mH, TBox &mBox);
/// `mA` is the page box, within the tolerance of a page's rounding.
bool SameBox(const TBox &mA, const TBox &mPage);
/// `mA` holds the whole page box, within that tolerance.
bool CoversBox(const TBox &mA, const TBox &mPage);
/// A rectangle (four numbers, as isRectangle checks) as a box.
TBox BoxOf(QPDFObjectHandle mRect);

/// Follows a page's content and decides whether it is one image over the page
/// and nothing else that shows. After parsing, `fFits` says so and `fImage`
/// is the image drawn, with `fImageMatrix` the matrix it was drawn with.
class TContentCheck : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit TContentCheck(QPDFObjectHandle mResources, const TBox &mPageBox)
        : fResources(std::move(mResources)), fPageBox(mPageBox) {}

    bool fFits = true;
    QPDFObjectHandle fImage;
    TMatrix fImageMatrix{};

    void handleObject(QPDFObjectHandle mObject) override;
    void handleEOF() override {}

private:
    struct TState {
        TMatrix fMatrix{1, 0, 0, 1, 0, 0};
        int fTextMode = 0;
    };
    // A form's content, checked with the state at its Do; it may hold only
    // what shows nothing (an OCR program's invisible text layer is often a form).
    TContentCheck(QPDFObjectHandle mResources, const TBox &mPageBox, const TState &mState, int mFormDepth)
        : fResources(std::move(mResources)), fPageBox(mPageBox), fState(mState), fFormDepth(mFormDepth) {}

    QPDFObjectHandle fResources;
    TBox fPageBox;
    std::vector<QPDFObjectHandle> fOperands;
    TState fState;
    int fFormDepth = 0;
    std::vector<TState> fSaved;
    std::vector<TBox> fPathRects;
    bool fPathOther = false;
    bool fClipPending = false;

    void Refuse();
    bool Numbers(size_t mCount, double *mOut);
    void Operator(const std::string &mOp);
    void CheckForm(QPDFObjectHandle mForm);
};
