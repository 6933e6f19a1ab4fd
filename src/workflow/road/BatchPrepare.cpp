#include "workflow/road/BatchPrepare.h"

#include "workflow/road/SharedMapFiles.h"

#include "imaging/PageWriter.h"
#include "package/FileCombineExtract.h"
#include "util/CsvReader.h"
#include "util/FileUtils.h"
#include "util/InkvaleError.h"
#include "util/StringUtils.h"
#include "workflow/document/DocumentLoader.h"
#include "workflow/document/DocumentWindow.h"
#include "workflow/document/SignDocument.h"
#include "workflow/road/DataEntry.h"
#include "workflow/road/PackageFiles.h"
#include "workflow/road/Packages.h"
#include "workflow/road/UnattendedInteraction.h"
#include "wizard/WizObject.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The name a row's package is written under: its own, else the first
// numbered one that no file in the folder and no earlier row of this run has.
// Chosen while the rows are read, so rows of one name are numbered in the
// table's order whichever writer ends first; the writer still never replaces
// a file that appears meanwhile (it numbers on).
QString RowPackageName(const QString &mFolder, const QString &mName, QSet<QString> &mTaken) {
    constexpr int kMaxNumbers = 100000;
    const QFileInfo info(mName);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 0; n <= kMaxNumbers; ++n) {
        const QString candidate =
            n == 0 ? mName : ShortenedFileName(base, u'_' + QString::number(n) + ext, cMaxFileNameBytes);
        if (!mTaken.contains(candidate) && !QFileInfo::exists(mFolder + u'/' + candidate)) {
            mTaken.insert(candidate);
            return candidate;
        }
    }
    return mName;
}

// A written row waits for a writer; a few per writer keep them busy while
// memory stays that of a few rows.
constexpr int kQueuedPerJob = 2;

// What a header column is for.
struct TColumn {
    QString fField; // the field's own name; empty for a name column that is no field
    TSignObjType fType = otText;
    bool fIsName = false;
};

// A value as prepare reads it from an answers file: every line break CR LF.
QString AnswerLineBreaks(QString mValue) {
    mValue.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mValue.replace(u'\r', u'\n');
    mValue.replace(u'\n', QStringLiteral("\r\n"));
    return mValue;
}

// Why an answers file cannot carry `mValue` for a field of `mType`; empty when it can.
QString ValueProblem(const QString &mValue, TSignObjType mType) {
    if (mValue.contains(kWizLineBreakMarker))
        return QStringLiteral("holds \"%1\", which an answers file reads as a line break").arg(kWizLineBreakMarker);
    for (const QChar c : mValue)
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\r' && c != u'\n')
            return QStringLiteral("holds a control character");
    // A check box answers "1" or nothing: anything else would be read as not
    // ticked, whatever the table meant.
    if (mType == otCheckBox && !mValue.isEmpty() && mValue != QStringLiteral("0") && mValue != QStringLiteral("1"))
        return QStringLiteral("is a check box, which takes 1 (ticked), 0 or nothing, not \"%1\"").arg(mValue);
    return {};
}

// A package name from a table's value: a name any desk's file system takes,
// never hidden or taken for one of our temporary files.
QString SafePackageName(const QString &mValue) {
    QString name = StandInFileName(Trim(mValue));
    if (name.startsWith(u'.'))
        name[0] = u'_';
    return name;
}

// Rows whose packages are written on worker threads, a bounded number at once.
class TWriterPool {
public:
    struct TJob {
        QString fTemp; // the row's answers and map; removed when written
        QStringList fEntries;
        QString fTarget;
        int fLine = 0;
    };

    explicit TWriterPool(int mThreads, std::atomic<int> &mWritten) : fWritten(mWritten) {
        for (int i = 0; i < mThreads; ++i)
            fThreads.emplace_back([this] { Work(); });
        fMaxQueued = size_t(mThreads) * kQueuedPerJob;
    }
    ~TWriterPool() { Finish(); }

    void Add(TJob mJob) {
        std::unique_lock lock(fMutex);
        fSpace.wait(lock, [&] { return fQueue.size() < fMaxQueued; });
        fQueue.push_back(std::move(mJob));
        fReady.notify_one();
    }
    /// Waits until every job is written.
    void Finish() {
        {
            std::lock_guard lock(fMutex);
            fClosing = true;
        }
        fReady.notify_all();
        for (std::thread &t : fThreads)
            if (t.joinable())
                t.join();
    }
    /// The rows that failed to write since the last call.
    QList<TBatchRefusal> TakeFailures() {
        std::lock_guard lock(fMutex);
        QList<TBatchRefusal> failures;
        failures.swap(fFailures);
        return failures;
    }

private:
    void Work() {
        for (;;) {
            TJob job;
            {
                std::unique_lock lock(fMutex);
                fReady.wait(lock, [&] { return fClosing || !fQueue.empty(); });
                if (fQueue.empty())
                    return;
                job = std::move(fQueue.front());
                fQueue.pop_front();
                fSpace.notify_one();
            }
            QString reason;
            try {
                if (!CombineFilesAsNew(job.fTarget, job.fEntries, QString(), &reason).isEmpty())
                    ++fWritten;
                else if (reason.isEmpty())
                    reason = QStringLiteral("Error Saving file.");
            } catch (const EInkvale &e) {
                reason = e.FullText();
            } catch (const std::exception &e) {
                reason = QString::fromLocal8Bit(e.what());
            }
            ClearTempFolder(job.fTemp);
            if (!reason.isEmpty()) {
                std::lock_guard lock(fMutex);
                fFailures << TBatchRefusal{job.fLine, reason};
            }
        }
    }

    std::atomic<int> &fWritten;
    std::vector<std::thread> fThreads;
    std::mutex fMutex;
    std::condition_variable fReady, fSpace;
    std::deque<TJob> fQueue;
    size_t fMaxQueued = 1;
    bool fClosing = false;
    QList<TBatchRefusal> fFailures;
};

} // namespace

// The document as prepare leaves it before data entry, on a desk of its own.
struct TBatchPrepare::TState {
    TBatchOptions fOptions;
    TMainSettings fSettings;
    TSaveSettings fSaveSettings;
    TUnattendedInteraction fUi;
    TSignDocument fDoc;
    THeadlessWindow fView{fDoc, umIdle};
    THeadlessPackageWindow fWindow{fDoc, [this](TSignUserMode mMode) { fView.SetUserMode(mMode); }};
    TDocumentLoader fLoader{fDoc, fView, fUi};
    bool fExitAfterSign = false;
    bool fHasEmbedData = false;
    TPackages fPackages{fDoc, fLoader, fView, fWindow, fUi, fSettings, fSaveSettings, fExitAfterSign, fHasEmbedData};
    TNameValueList fLoadedAnswers, fLoadedHistory;
    QHash<QString, TColumn> fGlobals; // by field name in lower case
    QList<TColumn> fColumns;          // of the header, in order
    int fNameIndex = -1;
    QString fTemp; // the document member shared by every package

    ~TState() {
        ClearTempFolder(fTemp);
        fPackages.ClearTempFolders();
    }

    // Reads the header; the refusal of the whole table, or one without a reason.
    TBatchRefusal ReadHeader(TCsvReader &mTable, TBatchCheck &mCheck);
    // Types one row into the global form; why it is refused, or empty with
    // its answers in the document and its package name in `mName`.
    QString EnterRow(const TCsvRecord &mRow, int mRowNumber, QString &mName);
    // The values of history fields in the row just entered.
    void TakeHistory(const TCsvRecord &mRow, QList<QPair<QString, QStringList>> &mHistory) const;
};

TBatchPrepare::TBatchPrepare(const TBatchOptions &mOptions, const TMainSettings &mSettings,
                             const TSaveSettings &mSaveSettings)
    : f(std::make_unique<TState>()) {
    f->fOptions = mOptions;
    f->fSettings = mSettings;
    f->fSettings.fShowPrompt = false;
    f->fSettings.fShowToSign = false;
    f->fSaveSettings = mSaveSettings;
    { TCsvReader check(mOptions.fTable); } // a table that cannot be read costs no loading
    const QString document = QFileInfo(mOptions.fDocument).absoluteFilePath();
    if (!FileExists(document))
        throw EInkvale(QStringLiteral("Cannot find the document \"%1\".").arg(mOptions.fDocument));
    f->fPackages.Prepare(document, mOptions.fMap.isEmpty() ? QString() : QFileInfo(mOptions.fMap).absoluteFilePath());
    if (f->fDoc.PageCount() == 0)
        throw EInkvale(QStringLiteral("No page could be read from \"%1\".").arg(mOptions.fDocument));
    f->fLoadedAnswers = f->fDoc.fAnswerList;
    f->fLoadedHistory = f->fDoc.fHistoryList;
    const TSignObjSet data = DataKinds();
    for (const auto &o : f->fDoc.fItemManager.ObjList())
        if (o->fPage == 0 && data.Contains(o->fObjType) && !f->fGlobals.contains(o->fName.toLower()))
            f->fGlobals.insert(o->fName.toLower(), TColumn{o->fName, o->fObjType, false});
}

TBatchPrepare::~TBatchPrepare() = default;

TBatchRefusal TBatchPrepare::TState::ReadHeader(TCsvReader &mTable, TBatchCheck &mCheck) {
    TCsvRecord header;
    if (!mTable.Next(header))
        return {0, QStringLiteral("the table is empty: its first line names the columns")};
    const auto refuse = [&](const QString &mWhy) { return TBatchRefusal{header.fLine, mWhy}; };
    if (!header.fError.isEmpty())
        return refuse(header.fError);
    fColumns.clear();
    fNameIndex = -1;
    QStringList seen;
    for (const QString &raw : header.fFields) {
        const QString column = Trim(raw);
        if (seen.contains(column, Qt::CaseInsensitive))
            return refuse(QStringLiteral("the column \"%1\" is named twice").arg(column));
        seen << column;
        const bool isName = !fOptions.fNameColumn.isEmpty() && SameText(column, Trim(fOptions.fNameColumn));
        if (isName) {
            fNameIndex = int(fColumns.size());
            mCheck.fNameColumn = column;
        }
        // The name column may be a field too: it then names and fills.
        if (fGlobals.contains(column.toLower())) {
            fColumns << fGlobals.value(column.toLower());
            fColumns.last().fIsName = isName;
            mCheck.fFieldColumns << fColumns.last().fField;
        } else if (isName) {
            fColumns << TColumn{QString(), otText, true};
        } else {
            return refuse(QStringLiteral("the column \"%1\" is neither a global field of the map nor the name column")
                              .arg(column));
        }
    }
    if (!fOptions.fNameColumn.isEmpty() && fNameIndex < 0)
        return refuse(QStringLiteral("the name column \"%1\" is not in the header").arg(fOptions.fNameColumn));
    return {};
}

QString TBatchPrepare::TState::EnterRow(const TCsvRecord &mRow, int mRowNumber, QString &mName) {
    if (!mRow.fError.isEmpty())
        return mRow.fError;
    if (mRow.fFields.size() != fColumns.size())
        return QStringLiteral("the row has %1 fields, the header %2").arg(mRow.fFields.size()).arg(fColumns.size());
    QStringList lines;
    for (qsizetype i = 0; i < fColumns.size(); ++i) {
        const TColumn &column = fColumns[i];
        if (column.fField.isEmpty())
            continue;
        const QString problem = ValueProblem(mRow.fFields[i], column.fType);
        if (!problem.isEmpty())
            return QStringLiteral("the value of \"%1\" %2").arg(column.fField, problem);
        lines << column.fField + u'=' + AnswerLineBreaks(mRow.fFields[i]);
    }
    // Every row starts from the document as loaded, as each prepare does.
    fDoc.fAnswerList = fLoadedAnswers;
    fDoc.fHistoryList = fLoadedHistory;
    fUi.fFormAnswers.SetLines(lines);
    try {
        if (!TDataEntry(fDoc, fView, fUi, fSettings).ExecuteProcess(seGobalEntry, 0))
            return QStringLiteral("the global form was not finished");
    } catch (const EInkvale &e) {
        return e.FullText();
    }
    mName = fNameIndex >= 0 ? SafePackageName(mRow.fFields[fNameIndex]) : QString();
    if (mName.isEmpty())
        mName = SafePackageName(ExtractFileNameNoExt(fOptions.fDocument) + u' ' + QString::number(mRowNumber));
    mName = ShortenedFileName(mName, kPackageExt);
    return {};
}

void TBatchPrepare::TState::TakeHistory(const TCsvRecord &mRow, QList<QPair<QString, QStringList>> &mHistory) const {
    for (qsizetype i = 0; i < fColumns.size(); ++i) {
        if (fColumns[i].fField.isEmpty() || fColumns[i].fType != otHistory)
            continue;
        const QString value = Trim(mRow.fFields[i]);
        if (value.isEmpty())
            continue;
        auto it = std::find_if(mHistory.begin(), mHistory.end(),
                               [&](const auto &mEntry) { return SameText(mEntry.first, fColumns[i].fField); });
        if (it == mHistory.end())
            it = mHistory.insert(mHistory.end(), {fColumns[i].fField, {}});
        if (!it->second.contains(value, Qt::CaseInsensitive))
            it->second << value;
    }
}

TBatchCheck TBatchPrepare::Check(const TProgress &mProgress) {
    TBatchCheck check;
    TCsvReader table(f->fOptions.fTable);
    check.fHeaderError = f->ReadHeader(table, check);
    if (!check.fHeaderError.fReason.isEmpty())
        return check;
    TCsvRecord row;
    QString name;
    while (table.Next(row)) {
        ++check.fRows;
        const QString reason = f->EnterRow(row, check.fRows, name);
        if (!reason.isEmpty()) {
            ++check.fRefusedCount;
            if (check.fRefused.size() < TBatchCheck::kMaxListedRefusals)
                check.fRefused << TBatchRefusal{row.fLine, reason};
        }
        if (mProgress && !mProgress(check.fRows, 0))
            break;
    }
    return check;
}

TBatchResult TBatchPrepare::Run(const TProgress &mProgress, const TRefused &mRefused) {
    TBatchResult result;
    int total = 0;
    {
        TCsvReader counting(f->fOptions.fTable);
        TCsvRecord row;
        while (counting.Next(row))
            ++total;
        total = std::max(0, total - 1);
    }
    TBatchCheck header;
    TCsvReader table(f->fOptions.fTable);
    const TBatchRefusal headerError = f->ReadHeader(table, header);
    if (!headerError.fReason.isEmpty()) {
        result.fHeaderRefused = true;
        if (mRefused)
            mRefused(headerError);
        return result;
    }

    const QString folder = QFileInfo(f->fOptions.fOutFolder).absoluteFilePath();
    if (!QDir().mkpath(folder))
        throw EInkvale(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
    // The pages are the same in every package: encoded once.
    TSignDocument &doc = f->fDoc;
    f->fTemp = CreatePackageTempFolder();
    const QString documentMember = f->fTemp + DocumentMemberName(doc.fImageName, doc.fDirectMode);
    {
        TPageList pages = doc.fPages;
        SaveDocumentPages(pages, documentMember, f->fSaveSettings, true);
    }

    std::atomic<int> written{0};
    QList<QPair<QString, QStringList>> history;
    const int jobs = f->fOptions.fJobs > 0 ? f->fOptions.fJobs : std::max(1, QThread::idealThreadCount());
    {
        TWriterPool pool(jobs, written);
        const auto report = [&](const QList<TBatchRefusal> &mFailures) {
            for (const TBatchRefusal &r : mFailures) {
                ++result.fRefused;
                if (mRefused)
                    mRefused(r);
            }
        };
        TCsvRecord row;
        QString name;
        QSet<QString> taken;
        int done = 0;
        try {
            while (table.Next(row)) {
                ++done;
                const QString reason = f->EnterRow(row, done, name);
                if (!reason.isEmpty()) {
                    report({TBatchRefusal{row.fLine, reason}});
                } else {
                    TWriterPool::TJob job;
                    job.fTemp = CreatePackageTempFolder();
                    const TPackageMembers members = PackageMembers(job.fTemp, doc.fImageName, doc.fMapFileName,
                                                                   doc.fDirectMode, doc.fAttachedFiles);
                    try {
                        doc.fItemManager.SaveFile(members.fMapPath);
                        doc.fAnswerList.SaveToFile(members.fAnswersPath);
                    } catch (...) {
                        ClearTempFolder(job.fTemp);
                        throw;
                    }
                    job.fEntries = members.fEntries;
                    job.fEntries[job.fEntries.indexOf(members.fDocumentPath)] = documentMember;
                    job.fTarget = folder + u'/' + RowPackageName(folder, name, taken);
                    job.fLine = row.fLine;
                    pool.Add(std::move(job));
                    f->TakeHistory(row, history);
                }
                report(pool.TakeFailures());
                if (mProgress && !mProgress(done, total)) {
                    result.fCancelled = true;
                    break;
                }
            }
        } catch (...) {
            pool.Finish();
            throw;
        }
        pool.Finish();
        report(pool.TakeFailures());
    }
    result.fWritten = written;
    if (!history.isEmpty() && !Trim(doc.fMapFileName).isEmpty() && FolderExists(f->fSettings.fMapFileFolder))
        AddHistoryValues(TSignDocument::HistoryFileName(doc.fMapFileName, f->fSettings.fMapFileFolder), history);
    return result;
}

QString CountedText(int mCount, const QString &mNoun) {
    return QStringLiteral("%1 %2%3").arg(mCount).arg(mNoun, mCount == 1 ? QString() : QStringLiteral("s"));
}

QString TBatchRefusal::Text() const {
    return fLine > 0 ? QStringLiteral("line %1: %2").arg(fLine).arg(fReason) : fReason;
}

QString TBatchCheck::Text() const {
    if (!fHeaderError.fReason.isEmpty())
        return QStringLiteral("The table cannot be used, no package will be written:\n%1").arg(fHeaderError.Text());
    QString text = QStringLiteral("%1, %2 to write, %3 refused.\n")
                       .arg(CountedText(fRows, QStringLiteral("row")))
                       .arg(fRows - fRefusedCount)
                       .arg(fRefusedCount);
    text += QStringLiteral("Columns that fill fields: %1\n")
                .arg(fFieldColumns.isEmpty() ? QStringLiteral("none") : fFieldColumns.join(QStringLiteral(", ")));
    text += fNameColumn.isEmpty() ? QStringLiteral("Packages are named by the document and the row number.\n")
                                  : QStringLiteral("Packages are named by the column \"%1\".\n").arg(fNameColumn);
    if (!fRefused.isEmpty()) {
        text += QStringLiteral("\nRefused rows:\n");
        for (const TBatchRefusal &r : fRefused)
            text += r.Text() + u'\n';
        if (fRefusedCount > fRefused.size())
            text += QStringLiteral("... and %1 more.\n").arg(fRefusedCount - fRefused.size());
    }
    return text;
}

void AddHistoryValues(const QString &mFileName, const QList<QPair<QString, QStringList>> &mValues) {
    // Read, merged and written under the history's lock, as every desk
    // sharing the map folder writes it.
    TSharedFileLock lock(mFileName);
    TNameValueList history;
    if (FileExists(mFileName))
        history.LoadFromFile(mFileName, TNameValueList::TMarker::Kept);
    const auto before = [](const QString &mA, const QString &mB) { return AsciiUpper(mA) < AsciiUpper(mB); };
    for (const auto &[field, values] : mValues) {
        QStringList entries;
        for (const QString &e : history.Value(field).split(kWizLineBreakMarker))
            if (!Trim(e).isEmpty())
                entries << e;
        std::stable_sort(entries.begin(), entries.end(), before);
        for (const QString &value : values) {
            if (entries.contains(value, Qt::CaseInsensitive))
                continue;
            entries.insert(std::upper_bound(entries.begin(), entries.end(), value, before), value);
        }
        history.SetValue(field, entries.join(kWizLineBreakMarker));
    }
    history.SaveToFile(mFileName);
}
