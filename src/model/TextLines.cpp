#include "model/TextLines.h"

#include "util/CodePage.h"
#include "util/AtomicFileWriter.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"

#include <QStringDecoder>

#include <algorithm>

QStringList SplitTextLines(const QString &mText) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = mText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = mText.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << mText.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && mText.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << mText.mid(start);
    return lines;
}

QString DecodeTextFile(const QByteArray &mBytes) {
    // The decoders keep a mark after the one taken off here: a second mark is
    // a character of the text (a decoder's default would drop it, and a save
    // would then lose one).
    constexpr auto flags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    auto decode = [&](QStringConverter::Encoding mEncoding, int mBomSize) {
        QStringDecoder decoder(mEncoding, flags);
        QString text = decoder(mBytes.mid(mBomSize));
        // A lone surrogate is no character and would be written as another
        // one: it reads as the replacement character, so a save keeps it.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        return text;
    };
    if (mBytes.startsWith("\xEF\xBB\xBF")) {
        // A mark before bytes that are no UTF-8 was put there by mistake: the
        // text is the code page's, and no letter of it may become U+FFFD.
        QStringDecoder utf8(QStringConverter::Utf8, flags);
        const QString text = utf8(mBytes.mid(3));
        return utf8.hasError() ? FromCodePage(mBytes.mid(3)) : text;
    }
    if (mBytes.startsWith("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, 2);
    if (mBytes.startsWith("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, 2);
    // Other programs write UTF-8 without a mark. Text in the code page with
    // letters beyond ASCII is almost never valid UTF-8, so valid UTF-8 with
    // such letters is taken as UTF-8; anything else is the code page.
    const bool ascii = std::all_of(mBytes.begin(), mBytes.end(), [](char mByte) { return uint8_t(mByte) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringConverter::Utf8, flags);
        const QString text = utf8(mBytes);
        if (!utf8.hasError())
            return text;
    }
    return FromCodePage(mBytes);
}

QStringList ReadTextLines(const QString &mFileName) {
    QByteArray bytes;
    if (!ReadWholeFile(mFileName, bytes))
        throw EInkvale(QStringLiteral("Cannot open file \"%1\".").arg(mFileName));
    return SplitTextLines(DecodeTextFile(bytes));
}

void WriteTextLines(const QString &mFileName, const QStringList &mLines) {
    QString text;
    for (const QString &line : mLines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    SaveWholeFile(mFileName, ToCodePage(text));
}
