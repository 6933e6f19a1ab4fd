#pragma once

#include "imaging/VectorPage.h"
#include "model/SignTypes.h"

#include <QString>

/// One field of a document as the item manager keeps it: kind, page and
/// position in inches, plus what data entry and signing need of it.
struct TSignObject {
    TSignObjType fObjType = otText;
    TFloatRect fRect; ///< inches; width = Right - Left
    QString fName;    ///< key of the field's answer and history
    TBrushStyle fBStyle = bsSolid;
    QString fCaption;    ///< caption of a label or break; the text shown while editing
    int fPage = 0;       ///< 1-based; 0 = global field without geometry
    QString fFormat;     ///< kept, never used
    QString fValue;      ///< kept, never used
    QString fLink;       ///< field stamped by a signature; not asked in data entry
    QString fSelections; ///< text field: choices split by "^"; signature: field that makes it required
    int fGroupID = 0;    ///< check-box group, 0 for none
};
