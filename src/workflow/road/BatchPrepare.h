#pragma once

#include "imaging/SaveSettings.h"
#include "workflow/window/MainSettings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// What a batch is asked to do: one to-sign package per row of `fTable`.
struct TBatchOptions {
    QString fDocument;   ///< the document prepared for every row
    QString fTable;      ///< the CSV table, one row per package
    QString fOutFolder;  ///< where the packages go
    QString fMap;        ///< the map; empty: the one found for the document, as prepare finds it
    QString fNameColumn; ///< the column the packages are named from; empty: document name and row number
    int fJobs = 0;       ///< packages written at once; 0: one per core
};

/// A row (or the header) that writes nothing: the line it starts on in the
/// table and why.
struct TBatchRefusal {
    int fLine = 0; ///< 0 for a table without a header
    QString fReason;
    /// "line 3: the row has 4 fields, the header 3"
    QString Text() const;
};

/// What the table holds, found before anything is written.
struct TBatchCheck {
    int fRows = 0;                 ///< rows below the header
    QStringList fFieldColumns;     ///< columns that name global fields of the map
    QString fNameColumn;           ///< the name column, when there is one
    TBatchRefusal fHeaderError;    ///< with a reason: the header is refused and no row runs
    int fRefusedCount = 0;         ///< rows refused
    QList<TBatchRefusal> fRefused; ///< the first refused rows, at most kMaxListedRefusals
    static constexpr int kMaxListedRefusals = 20;
    /// The check as the window shows it before writing.
    QString Text() const;
};

/// What a run did.
struct TBatchResult {
    int fWritten = 0;
    int fRefused = 0;
    bool fCancelled = false;
    bool fHeaderRefused = false;
};

/// Prepares one to-sign package per row of a CSV table: the document and its
/// map are loaded once, as Prepare Document to Sign loads them; each row's
/// values are typed into the global form as prepare types an answers file,
/// and the package is written exactly as prepare writes it. Packages are
/// named from a column (made safe as file names) or from the document's name
/// and the row number, never replace a file (a number is added) and appear
/// in the folder only when complete. Rows are read one at a time and a few
/// packages are written at once on worker threads, so memory does not grow
/// with the table.
///
/// The header names global fields of the map (ignoring case) and the name
/// column. A header naming anything else refuses the whole table; a row with
/// more or fewer fields than the header, or a value its field cannot hold in
/// an answers file, is refused alone and the others go on. The values typed
/// into history fields are added to the map's history once, at the end
/// (`AddHistoryValues`). Nothing of the run touches a window's document.
class TBatchPrepare {
public:
    /// Loads the document and its map. Throws EInkvale as prepare does ("Cannot
    /// find a matching map file for: ...", a document that cannot be read),
    /// or naming the table when it cannot be read.
    TBatchPrepare(const TBatchOptions &mOptions, const TMainSettings &mSettings, const TSaveSettings &mSaveSettings);
    ~TBatchPrepare();
    TBatchPrepare(const TBatchPrepare &) = delete;
    TBatchPrepare &operator=(const TBatchPrepare &) = delete;

    /// Told of every row done (`mDone` of `mTotal`, refused ones too); false
    /// stops the work between rows.
    using TProgress = std::function<bool(int mDone, int mTotal)>;
    /// Told of each refusal as it is found.
    using TRefused = std::function<void(const TBatchRefusal &mRefusal)>;

    /// Checks the header and every row as a run would, writing nothing.
    TBatchCheck Check(const TProgress &mProgress = {});
    /// Writes the package of every row that passes. Packages written stay when
    /// the run is stopped; the history gets the values of the rows written.
    TBatchResult Run(const TProgress &mProgress = {}, const TRefused &mRefused = {});

private:
    struct TState;
    std::unique_ptr<TState> f;
};

/// "1 row", "2 rows": a count with its noun, for the messages of a batch.
QString CountedText(int mCount, const QString &mNoun);

/// Adds values typed into history fields to the history file `mFileName`:
/// reads it again (what other desks added meanwhile stays), adds to each
/// field each value it does not hold yet (ignoring case) at its place in the
/// field's sorted entries, as the form adds a typed entry, and writes the
/// file atomically. `mValues` holds per field its values in the order typed.
/// Throws EInkvale naming the file when it cannot be read or written.
void AddHistoryValues(const QString &mFileName, const QList<QPair<QString, QStringList>> &mValues);
