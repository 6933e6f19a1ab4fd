#include "util/CodePage.h"

#include <array>
#include <iconv.h>
#include <unordered_map>

namespace {

// The code page's 256 characters, asked of glibc's iconv once. Working from a
// table keeps the per-character cost at one lookup and lets the undefined
// bytes decode the way Windows decodes them.
struct TCodePageTable {
    std::array<char16_t, 256> toUnicode{};
    std::unordered_map<char16_t, char> fromUnicode;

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
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 2)
                    ch = char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
            }
            toUnicode[b] = ch;
            fromUnicode.emplace(ch, char(b));
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
};

const TCodePageTable &Table() {
    static const TCodePageTable table;
    return table;
}

} // namespace

QString FromCodePage(const QByteArray &mBytes) {
    const auto &t = Table();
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
