#pragma once

// What a person may type as a field name, a link or a list of choices. The
// map file cannot escape its separators: the name ends at the first "=", the
// columns are cut at ",", a ";" makes a line a comment and a "[" a page
// marker. Names read from a map never hold those (except ","), and are
// written back as they were read; these rules are for new text, so the map
// editor and every other place that makes names refuse it there.

#include <QString>

/// Empty when `mName` may be used as a field name, else the message that
/// says why not (empty, "=", ",", ";" or "[", a line break or other control
/// character, a character outside the code page).
QString FieldNameFault(const QString &mName);

/// The same for a link or the choices of a field (`mWhat`: "The link",
/// "The choices"): no ",", ";" or "[", no control character, only the code
/// page. Empty text is allowed.
QString FieldColumnFault(const QString &mText, const QString &mWhat);

/// Throws EInkvale with the message of FieldNameFault when there is one.
void RequireFieldName(const QString &mName);
