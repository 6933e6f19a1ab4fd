#pragma once

#include <cstdint>
#include <initializer_list>

// The kinds, modes and shapes shared by the document model, the workflow and
// the windows.

/// The kind of a field. The ordinal is the vector object's ID and the kind
/// column of a map file; a map may carry any byte here, so values outside the
/// named ones are legal and handled as non-field kinds.
enum TSignObjType : uint8_t {
    otSignature = 0,
    otText = 1,
    otCheckBox = 2,
    otLabel = 3,
    otBreak = 4,
    otMemo = 5,
    otHistory = 6,
};

/// A set of field kinds (bit n = ordinal n).
class TSignObjSet {
public:
    constexpr TSignObjSet() = default;
    constexpr TSignObjSet(std::initializer_list<TSignObjType> mTypes) {
        for (TSignObjType t : mTypes)
            fBits |= Bit(t);
    }
    constexpr bool Contains(TSignObjType mType) const { return (fBits & Bit(mType)) != 0; }
    constexpr TSignObjSet &Include(TSignObjType mType) {
        fBits |= Bit(mType);
        return *this;
    }

private:
    static constexpr uint32_t Bit(TSignObjType mType) { return mType < 32 ? 1u << mType : 0u; }
    uint32_t fBits = 0;
};

/// The five kinds that a map file stores with their geometry.
constexpr bool IsFieldKind(TSignObjType mType) {
    return mType == otSignature || mType == otText || mType == otCheckBox || mType == otMemo || mType == otHistory;
}

/// The mode of the main window.
enum TSignUserMode : uint8_t { umIdle = 0, umPrepare = 1, umSign = 2, umEdit = 3, umEditPreview = 4, umTool = 5 };

/// The kind of a data-entry or signing run.
enum TSignExecType : uint8_t { seGobalEntry = 0, sePageEntry = 1, sePageSign = 2 };

/// A rectangle in inches from the top-left corner of the page image.
struct TFloatRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TFloatRect &) const = default;
};

/// A rectangle in image pixels, edges as given (right and bottom exclusive
/// when converted from a field's inches).
struct TPixelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TPixelRect &) const = default;
};
