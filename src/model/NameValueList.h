#pragma once

#include <QString>
#include <QStringList>

/// An ordered list of "name=value" lines: the answers of a document, the
/// history of a map's fields. A name is the text before the first "=" and is
/// looked up ignoring case; the first line of a name wins. Setting the empty
/// value removes the line. The list is never sorted.
///
/// On disk (".ans", ".hst") it is one entry per line in the program's code
/// page with CR LF line ends, or in UTF-8 with a byte-order mark when a line
/// does not fit the code page; reading also takes UTF-8/UTF-16 files with a
/// byte-order mark and any line end. A line break inside a value is written
/// as the line-break marker "`nl`", so a memo answer stays one entry; a value
/// without line breaks is written as it is.
class TNameValueList {
public:
    int Count() const { return int(fLines.size()); }
    bool IsEmpty() const { return fLines.isEmpty(); }
    const QStringList &Lines() const { return fLines; }
    void SetLines(const QStringList &mLines) { fLines = mLines; }
    void Clear() { fLines.clear(); }

    /// Index of the first line named `mName`; -1 when there is none.
    int IndexOfName(const QString &mName) const;
    /// The value of `mName`; the empty text when it has none.
    QString Value(const QString &mName) const;
    /// Replaces the first line of `mName`, or appends one; an empty `mValue`
    /// removes the line instead.
    void SetValue(const QString &mName, const QString &mValue);

    /// How the line-break marker in a file's values is read: answers turn it
    /// back into CR LF; history keeps it, as it joins a field's entries.
    enum class TMarker { Kept, LineBreak };

    /// Replaces the list with the lines of `mFileName`. Throws EInkvale naming
    /// the file when it cannot be read; the list is then unchanged.
    void LoadFromFile(const QString &mFileName, TMarker mMarker);
    /// Writes the list through a temporary file beside `mFileName` and a
    /// rename. Throws EInkvale naming the file when it cannot be written.
    void SaveToFile(const QString &mFileName) const;

private:
    QStringList fLines;
};
