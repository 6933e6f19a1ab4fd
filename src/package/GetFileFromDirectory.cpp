/*
 * Lists a folder's regular files that match a wildcard and orders them by last-write time.
 * GetFilesByDate splits the pattern, reads the entries with readdir, matches names with
 * WildcardMatch and builds one fixed-width key line per file, which LessIgnoringAsciiCase then
 * sorts. DatedListFileName takes the name back out of a line, and GetFileNamesByDate chains the
 * two.
 */
#include "package/GetFileFromDirectory.h"

#include "util/StringUtils.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Compares UTF-16 code units with a to z folded up; when one string is a prefix of the other, the
// shorter sorts first. Because time and position fields are fixed-width and zero-padded, text
// order within a group is time order, then position order.
bool LessIgnoringAsciiCase(const QString &mA, const QString &mB) {
    const qsizetype n = std::min(mA.size(), mB.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t a = mA[i].unicode(), b = mB[i].unicode();
        if (a >= u'a' && a <= u'z')
            a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z')
            b = char16_t(b - 32);
        if (a != b)
            return a < b;
    }
    return mA.size() < mB.size();
}

char16_t Fold(QChar mChar) {
    const char16_t c = mChar.unicode();
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// "*" any run, "?" any one character, letters a to z in either case; other
// characters (including "[") stand for themselves.
bool WildcardMatch(const QString &mPattern, const QString &mName) {
    // starP and starN remember the last "*" and the name position it was tried at; on a mismatch
    // the star takes one more character and matching resumes after it. For "*.png" on "a.png", "."
    // fails against "a", the star takes "a", then ".png" matches.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < mName.size()) {
        if (p < mPattern.size() && mPattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < mPattern.size() && (mPattern[p] == u'?' || Fold(mPattern[p]) == Fold(mName[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest of the name.
    while (p < mPattern.size() && mPattern[p] == u'*')
        ++p;
    return p == mPattern.size();
}

// Folder part (without its trailing "/") and name pattern of `mPattern`.
void SplitPattern(const QString &mPattern, QString &mFolder, QString &mName) {
    // "/x.png" gives the folder "/"; a pattern without a slash uses the current folder.
    const qsizetype slash = mPattern.lastIndexOf(u'/');
    if (slash < 0) {
        mFolder = QStringLiteral(".");
        mName = mPattern;
    } else {
        mFolder = slash == 0 ? QStringLiteral("/") : mPattern.left(slash);
        mName = mPattern.mid(slash + 1);
    }
}

} // namespace

int GetFilesByDate(const QString &mPattern, QStringList &mList, QChar mExtChar) {
    mList.clear();
    QString folder, namePattern;
    SplitPattern(mPattern, folder, namePattern);
    if (namePattern.isEmpty())
        return kNoFilesFound;
    // Rewritten to "*" so that names without a dot match too.
    if (namePattern == QStringLiteral("*.*"))
        namePattern = QStringLiteral("*");

    const QByteArray nativeFolder = QFile::encodeName(folder);
    DIR *dir = opendir(nativeFolder.constData());
    if (!dir)
        return errno ? errno : kNoFilesFound;
    const int dirFd = dirfd(dir);
    int position = 0;
    while (dirent *entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, ".."))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!WildcardMatch(namePattern, name))
            continue;
        // The position is counted before stat, so folders and entries that cannot be examined
        // still use up numbers.
        const int index = position++;
        struct stat st {};
        // Without AT_SYMLINK_NOFOLLOW a link to a regular file is listed, with the target's time.
        if (fstatat(dirFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Whole seconds, floored to an even number as a two-second stamp keeps them.
        qint64 seconds = qint64(st.st_mtim.tv_sec);
        // The double modulo also floors negative times: -3 % 2 is -1, (-1 + 2) % 2 is 1, giving
        // -4.
        seconds -= ((seconds % 2) + 2) % 2;
        const QString time =
            QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
        const QString group =
            (!mExtChar.isNull() && name.contains(mExtChar)) ? ExtractFileExt(name) : QStringLiteral("zzzzzzzzzz");
        // "-000-" fills the milliseconds field; the position is padded to six digits, so 42
        // becomes "000042".
        mList << group + u'-' + time + QStringLiteral("-000-") + QStringLiteral("%1").arg(index, 6, 10, QChar(u'0')) +
                     u'=' + name;
    }
    closedir(dir);
    std::sort(mList.begin(), mList.end(), LessIgnoringAsciiCase);
    return mList.isEmpty() ? kNoFilesFound : 0;
}

QString DatedListFileName(const QString &mLine) {
    const qsizetype eq = mLine.indexOf(u'=');
    return eq < 0 ? QString() : mLine.mid(eq + 1);
}

QStringList GetFileNamesByDate(const QString &mPattern) {
    QStringList lines;
    GetFilesByDate(mPattern, lines);
    QStringList names;
    for (const QString &line : lines)
        names << DatedListFileName(line);
    return names;
}
