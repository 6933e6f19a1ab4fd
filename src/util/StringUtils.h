#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

// Text helpers shared by the file formats, the wizard language and the
// workflow. Positions are 1-based, 0 meaning "not found", as in the file
// formats they serve. Case-insensitive work folds only the letters a to z.

/// `mMin` below the range, `mMax` above it, else `mValue`.
int FitRange(int mValue, int mMin, int mMax);

/// Trims characters up to and including the blank (white space and control
/// characters) at both ends; other Unicode spaces are kept.
QString Trim(const QString &mText);

/// Upper-cases the letters a to z only.
QString AsciiUpper(const QString &mText);

/// Equality ignoring the case of the letters a to z.
bool SameText(const QString &mA, const QString &mB);

/// 1-based position of the last character that is not a digit; 0 when the
/// text is empty or all digits.
int LastNonDigitPos(const QString &mText);

/// 1-based position of `mSub` in `mText` ignoring case; 0 when absent or when
/// `mSub` is empty.
int PosText(const QString &mSub, const QString &mText);

/// Cuts the text before the first `mDelimiter` (exact case) and leaves the
/// text after it in `mText`. Without a delimiter: the whole text (and `mText`
/// emptied) when `mTakeRest`, else the empty text (and `mText` unchanged).
QString CutToken(QString &mText, const QString &mDelimiter, bool mTakeRest);

/// The text between the first and second `mQuote` when `mText` holds a double
/// quote; everything after the first quote when there is no second one.
QString ExtractQuoted(const QString &mText, const QString &mQuote);

/// Replaces every `marker name marker` by `mLookup(name)` (trimmed name; a
/// failing lookup gives the empty text). Two markers in a row give one; an
/// opening marker without a closing one is dropped.
QString ExpandPlaceholders(const QString &mText, QChar mMarker, const std::function<QString(const QString &)> &mLookup);

QString ReplaceChar(const QString &mText, QChar mChar, const QString &mReplacement);

/// Replaces every occurrence of `mOld` ignoring case; inserted text is not
/// searched again; an empty `mOld` changes nothing.
QString ReplaceTextAll(const QString &mText, const QString &mOld, const QString &mNew);

/// As `ReplaceTextAll`, with exact case.
QString ReplaceAll(const QString &mText, const QString &mOld, const QString &mNew);

// File names. Both "/" and "\" separate folders (files made on Windows carry
// "\"), and a leading drive such as "C:" belongs to the folder part.

/// The folder part including its last separator ("" when there is none).
QString ExtractFilePath(const QString &mFileName);
/// The part after the last separator.
QString ExtractFileName(const QString &mFileName);
/// The extension of the name part, from its last ".", with the dot.
QString ExtractFileExt(const QString &mFileName);
/// The name part without its extension.
QString ExtractFileNameNoExt(const QString &mFileName);
/// `mFolder` with a trailing "/" (unchanged when it already ends in a separator).
QString IncludeTrailingPathDelimiter(const QString &mFolder);

/// The file name with its trailing number counted up by one; a number above
/// `mMax` wraps to 0, the width of the old number is kept.
QString NextNumberedName(const QString &mFileName, int mMax);
