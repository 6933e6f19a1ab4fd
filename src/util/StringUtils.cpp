/*
 * Implements the text and file-name helpers on two private routines: IndexOf, which matches with
 * only a to z folded, and Replace, which walks matches left to right. The public 1-based positions
 * are these 0-based indices plus one, and every file-name split goes through NameStart. CutToken
 * drives ExtractQuoted and ExpandPlaceholders, and NextNumberedName combines the file-name splits
 * with LastNonDigitPos and CountUp.
 */
#include "util/StringUtils.h"

namespace {

// Subtracting 32 maps a..z onto A..Z; every other code unit, non-ASCII letters included, is
// returned unchanged.
inline char16_t FoldAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

inline bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

inline bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// Index just past the folder part: after the last separator, or after a
// leading drive ("C:") when there is no separator.
qsizetype NameStart(const QString &mFileName) {
    for (qsizetype i = mFileName.size() - 1; i >= 0; --i)
        if (IsSeparator(mFileName[i]))
            return i + 1;
    // Reached only when no separator exists: "C:a.txt" gives 2, while "C:\a.txt" is settled by the
    // loop and gives 3.
    if (mFileName.size() >= 2 && mFileName[1] == u':' && mFileName[0].isLetter() && mFileName[0].unicode() < 0x80)
        return 2;
    return 0;
}

// An empty `mSub` gives -1, not `mFrom` as QString::indexOf would, so PosText and CutToken treat
// it as absent.
qsizetype IndexOf(const QString &mText, const QString &mSub, qsizetype mFrom, bool mIgnoreCase) {
    if (mSub.isEmpty())
        return -1;
    if (!mIgnoreCase)
        return mText.indexOf(mSub, mFrom, Qt::CaseSensitive);
    const qsizetype n = mSub.size();
    // The bound `i + n <= size` keeps `mText[i + k]` inside the text for every window.
    for (qsizetype i = mFrom; i + n <= mText.size(); ++i) {
        qsizetype k = 0;
        while (k < n && FoldAscii(mText[i + k].unicode()) == FoldAscii(mSub[k].unicode()))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

QString Replace(const QString &mText, const QString &mOld, const QString &mNew, bool mIgnoreCase) {
    if (mOld.isEmpty())
        return mText;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = IndexOf(mText, mOld, from, mIgnoreCase);
        if (at < 0)
            break;
        result += QStringView(mText).mid(from, at - from);
        result += mNew;
        // Resuming after the match means matches never overlap and inserted text is not searched:
        // replacing "aa" by "a" in "aaaa" gives "aa".
        from = at + mOld.size();
    }
    result += QStringView(mText).mid(from);
    return result;
}

} // namespace

int FitRange(int mValue, int mMin, int mMax) {
    if (mValue < mMin)
        return mMin;
    if (mValue > mMax)
        return mMax;
    return mValue;
}

QString Trim(const QString &mText) {
    qsizetype start = 0, end = mText.size();
    // Everything at or below U+0020 counts as blank, so tabs and line breaks go but U+00A0 stays.
    while (start < end && mText[start].unicode() <= 0x20)
        ++start;
    while (end > start && mText[end - 1].unicode() <= 0x20)
        --end;
    return (start == 0 && end == mText.size()) ? mText : mText.mid(start, end - start);
}

QString AsciiUpper(const QString &mText) {
    QString result = mText;
    for (QChar &c : result)
        c = QChar(FoldAscii(c.unicode()));
    return result;
}

bool SameText(const QString &mA, const QString &mB) {
    if (mA.size() != mB.size())
        return false;
    for (qsizetype i = 0; i < mA.size(); ++i)
        if (FoldAscii(mA[i].unicode()) != FoldAscii(mB[i].unicode()))
            return false;
    return true;
}

// "file12" gives 4 ('e' at index 3); "123" and "" give 0.
int LastNonDigitPos(const QString &mText) {
    for (qsizetype i = mText.size() - 1; i >= 0; --i)
        if (!IsDigit(mText[i]))
            return int(i + 1);
    return 0;
}

int PosText(const QString &mSub, const QString &mText) {
    // IndexOf's -1 for absent or empty `mSub` becomes 0.
    return int(IndexOf(mText, mSub, 0, true) + 1);
}

QString CutToken(QString &mText, const QString &mDelimiter, bool mTakeRest) {
    const qsizetype at = IndexOf(mText, mDelimiter, 0, false);
    if (at >= 0) {
        QString token = mText.left(at);
        mText.remove(0, at + mDelimiter.size());
        return token;
    }
    if (!mTakeRest)
        return QString();
    QString token = mText;
    mText.clear();
    return token;
}

QString ExtractQuoted(const QString &mText, const QString &mQuote) {
    QString result = mText;
    // The test is for a literal double quote whatever `mQuote` is; with `mQuote` "\"", `say "hi"
    // now` gives `hi`.
    if (mText.contains(u'"')) {
        QString rest = mText;
        result = CutToken(rest, mQuote, false);
        if (!rest.isEmpty())
            result = CutToken(rest, mQuote, true);
    }
    return result;
}

QString ExpandPlaceholders(const QString &mText, QChar mMarker,
                           const std::function<QString(const QString &)> &mLookup) {
    const QString marker(mMarker);
    QString rest = mText;
    QString result;
    for (;;) {
        result += CutToken(rest, marker, true);
        // `rest` is empty when the text ran out or the marker was its last character, so a
        // trailing marker is dropped.
        if (rest.isEmpty())
            break;
        // A marker right after the opening one is the escape: "100%%" gives "100%".
        if (rest.startsWith(mMarker)) {
            result += mMarker;
            rest.remove(0, 1);
            continue;
        }
        // Without a closing marker CutToken returns empty and leaves `rest` as it was, so the next
        // pass emits the name literally: "a %x" gives "a x".
        const QString name = Trim(CutToken(rest, marker, false));
        if (name.isEmpty())
            continue;
        try {
            // With no lookup set, each placeholder simply vanishes.
            if (mLookup)
                result += mLookup(name);
        } catch (...) {
            // A failing lookup stands for the empty text.
        }
    }
    return result;
}

QString ReplaceChar(const QString &mText, QChar mChar, const QString &mReplacement) {
    QString result;
    result.reserve(mText.size());
    for (QChar c : mText) {
        if (c == mChar)
            result += mReplacement;
        else
            result += c;
    }
    return result;
}

QString ReplaceTextAll(const QString &mText, const QString &mOld, const QString &mNew) {
    return Replace(mText, mOld, mNew, true);
}

QString ReplaceAll(const QString &mText, const QString &mOld, const QString &mNew) {
    return Replace(mText, mOld, mNew, false);
}

QString ExtractFilePath(const QString &mFileName) {
    return mFileName.left(NameStart(mFileName));
}

QString ExtractFileName(const QString &mFileName) {
    return mFileName.mid(NameStart(mFileName));
}

QString ExtractFileExt(const QString &mFileName) {
    const QString name = ExtractFileName(mFileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString ExtractFileNameNoExt(const QString &mFileName) {
    const QString name = ExtractFileName(mFileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString IncludeTrailingPathDelimiter(const QString &mFolder) {
    if (!mFolder.isEmpty() && IsSeparator(mFolder.back()))
        return mFolder;
    return mFolder + u'/';
}

namespace {

// Counts up the number after 1-based position `mPos` of `mText`; with
// `mPos` 0 the whole text is kept and also read as the number.
QString CountUp(const QString &mText, int mPos, int mMax) {
    // `mPos` is LastNonDigitPos's answer, so `keep` ends at the last non-digit and `digits` holds
    // only digits; 0 means the text is all digits or empty.
    const QString keep = mPos == 0 ? mText : mText.left(mPos);
    const QString digits = mPos == 0 ? mText : mText.mid(mPos);
    bool ok = false;
    qlonglong number = digits.toLongLong(&ok);
    // Empty or overflowing digits count as 0, so "report" with `mPos` 6 becomes "report1".
    if (!ok)
        number = 0;
    ++number;
    if (number > mMax)
        number = 0;
    // The width is a minimum: "file09" with `mMax` 99 gives "file10", "file99" wraps to "file00",
    // and "file9" with `mMax` 100 grows to "file10".
    return keep + QStringLiteral("%1").arg(number, int(digits.size()), 10, QChar(u'0'));
}

} // namespace

QString NextNumberedName(const QString &mFileName, int mMax) {
    const QString folder = ExtractFilePath(mFileName);
    QString name = ExtractFileNameNoExt(mFileName);
    QString ext = ExtractFileExt(mFileName);
    const int p = LastNonDigitPos(name);
    const int pe = LastNonDigitPos(ext);
    // The name is counted up when it ends in digits after a non-digit; otherwise the extension's
    // trailing digits ("log.001" gives "log.002"); otherwise the name, which appends "1" or counts
    // an all-digit name.
    if (p >= 1 && p <= name.size() - 1)
        name = CountUp(name, p, mMax);
    else if (pe >= 1 && pe <= ext.size() - 1)
        ext = CountUp(ext, pe, mMax);
    else
        name = CountUp(name, p, mMax);
    return folder + name + ext;
}
