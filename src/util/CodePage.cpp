/*
 * Converts text between QString and the Windows-1252 code page through one table built from
 * glibc's iconv on first use: decoding looks up each byte in an array, and encoding looks up each
 * character in the reverse map, with "?" for any character the map lacks. FitsCodePage,
 * FirstOutsideCodePage and RequireCodePage test text against that same reverse map.
 * CodePageStandIn keeps the characters the map holds and replaces every other one with a plain
 * base letter, or with "_" when none remains.
 */
#include "util/CodePage.h"

#include "util/InkvaleError.h"

#include <array>
#include <iconv.h>
#include <unordered_map>

namespace {

// The code page's 256 characters, asked of glibc's iconv once. Working from a
// table keeps the per-character cost at one lookup and lets the undefined
// bytes decode the way Windows decodes them.
struct TCodePageTable {
    // Indexed by the byte's value; holds the UTF-16 unit that byte decodes to.
    std::array<char16_t, 256> toUnicode{};
    // The reverse of toUnicode, used for encoding and for every fits test.
    std::unordered_map<char16_t, char> fromUnicode;

    // Each byte starts as the character of the same number and keeps it unless iconv converts it
    // to exactly one UTF-16 unit. If iconv_open fails, the whole table maps each byte to the
    // character of its own number.
    TCodePageTable() {
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        for (int b = 0; b < 256; ++b) {
            char16_t ch = char16_t(b);
            if (cd != iconv_t(-1)) {
                char in = char(b);
                char out[4] = {};
                char *inPtr = &in;
                char *outPtr = out;
                size_t inLeft = 1, outLeft = sizeof out;
                // Resets the conversion state before each byte, so a byte that failed cannot
                // affect the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // outLeft == 2 means two of the four output bytes were written, one UTF-16LE unit,
                // which is put together low byte first.
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 2)
                    ch = char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
            }
            toUnicode[b] = ch;
            // emplace never overwrites, so when two bytes decode to the same character, encoding
            // gives back the lower byte.
            fromUnicode.emplace(ch, char(b));
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

const TCodePageTable &Table() {
    // A function-local static is built once, on the first call, even with several threads.
    static const TCodePageTable table;
    return table;
}

} // namespace

QString FromCodePage(const QByteArray &mBytes) {
    const auto &t = Table();
    // Exactly one QChar per byte, so the result has the input's length.
    QString result(mBytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (qsizetype i = 0; i < mBytes.size(); ++i)
        out[i] = QChar(t.toUnicode[uint8_t(mBytes[i])]);
    return result;
}

QByteArray ToCodePage(const QString &mText) {
    const auto &t = Table();
    QByteArray result(mText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < mText.size(); ++i) {
        const char16_t ch = mText[i].unicode();
        // A unit below 0x80 is written as itself, without a lookup in the map.
        if (ch < 0x80) {
            result[i] = char(ch);
            continue;
        }
        auto it = t.fromUnicode.find(ch);
        result[i] = it == t.fromUnicode.end() ? '?' : it->second;
    }
    return result;
}

bool FitsCodePage(const QString &mText) {
    const auto &t = Table();
    for (QChar c : mText)
        if (c.unicode() >= 0x80 && !t.fromUnicode.count(c.unicode()))
            return false;
    return true;
}

namespace {

// Letters with a stroke or a bar have no decomposition; these are the ones of
// the Latin alphabets users are likely to meet in names.
struct TStrokeLetter {
    char32_t fLetter;
    char16_t fBase;
};
constexpr TStrokeLetter kStrokeLetters[] = {
    {U'Ł', u'L'}, {U'ł', u'l'}, {U'Đ', u'D'}, {U'đ', u'd'}, {U'Ħ', u'H'}, {U'ħ', u'h'},
    {U'ı', u'i'}, {U'Ŧ', u'T'}, {U'ŧ', u't'}, {U'Ƶ', u'Z'}, {U'ƶ', u'z'},
};

// The plain letter of a letter with a stroke or a bar; 0 for any other character.
char16_t StrokeLetterBase(char32_t mCode) {
    for (const TStrokeLetter &s : kStrokeLetters)
        if (s.fLetter == mCode)
            return s.fBase;
    return 0;
}

// Characters a Windows file name refuses; a stand-in must never bring one in.
bool RefusedInFileNames(QChar mChar) {
    return mChar.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(mChar);
}

bool IsCodePageChar(char16_t mChar) {
    return mChar < 0x80 || Table().fromUnicode.count(mChar);
}

} // namespace

QString FirstOutsideCodePage(const QString &mText) {
    for (qsizetype i = 0; i < mText.size(); ++i) {
        if (IsCodePageChar(mText[i].unicode()))
            continue;
        // A lone high or low surrogate is returned as a single unit.
        const bool pair = mText[i].isHighSurrogate() && i + 1 < mText.size() && mText[i + 1].isLowSurrogate();
        return mText.mid(i, pair ? 2 : 1);
    }
    return QString();
}

void RequireCodePage(const QString &mText, const QString &mWhat) {
    const QString outside = FirstOutsideCodePage(mText);
    if (outside.isEmpty())
        return;
    // Formats the code point in upper-case hex, padded to four digits: "Ł" gives "0141".
    const QString code = QString::number(outside.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0');
    throw EInkvale(QStringLiteral("%1 \"%2\" holds \"%3\" (U+%4), a character that cannot be written in the "
                                  "program's files (Windows-1252).")
                       .arg(mWhat, mText, outside, code));
}

QString CodePageStandIn(const QString &mText) {
    QString result;
    result.reserve(mText.size());
    // Works on whole code points, so a surrogate pair is handled as one character.
    for (const char32_t code : mText.toUcs4()) {
        const QString one = QString::fromUcs4(&code, 1);
        // A character outside the BMP gives two units here and always goes on to the replacement
        // path.
        if (one.size() == 1 && IsCodePageChar(one[0].unicode())) {
            result += one;
            continue;
        }
        QString base;
        // Stroke letters come first because NFKD leaves them unchanged.
        if (const char16_t stroke = StrokeLetterBase(code))
            base = QChar(stroke);
        else
            for (const QChar c : one.normalized(QString::NormalizationForm_KD))
                if (!c.isMark() && IsCodePageChar(c.unicode()) && !RefusedInFileNames(c))
                    base += c;
        result += base.isEmpty() ? QStringLiteral("_") : base;
    }
    return result;
}
