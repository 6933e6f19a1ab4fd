#pragma once

// JSON text of maps and their fields for the commands that show them. The
// text is written by hand so keys keep their order and numbers their
// shortest exact form.

#include "model/SignatureItemsManager.h"

#include <QString>

/// `mText` as a JSON string, quotes included.
QString JsonString(const QString &mText);
/// The shortest text that reads back as the same double; never follows the locale.
QString JsonNumber(double mValue);
/// One field as a JSON object: name, type, page, rectangle in inches, brush,
/// caption, link, selections and group.
QString FieldJson(const TSignObject &mField);
/// Every field of `mManager`, in list order, as a JSON array.
QString FieldsJson(const TSignatureItemsManager &mManager);

/// An item manager over a page view holding an empty page of the given
/// resolution: the map's inch values need nothing else of it.
struct TMapContext {
    /// The resolution maps are shown at when none is asked for.
    static constexpr int kDefaultDpi = 300;

    TVectorPage view;
    TFontSpec font;
    TSignatureItemsManager manager{&view, &font};

    explicit TMapContext(int mDpi) {
        TPage page;
        page.fDpiX = page.fDpiY = mDpi;
        view.SetPage(page);
    }
};
