#pragma once

#include "imaging/PageList.h"
#include "imaging/VectorPage.h"
#include "model/NameValueList.h"
#include "model/SignatureItemsManager.h"
#include "util/FileUtils.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

/// A signature captured during a signing run, kept under its field's name
/// and already scaled to the field it was captured for.
struct TCachedSignature {
    QString fName;
    QImage fImage;
};

/// One signature given during a signing run: the field, its 1-based page and
/// the time stamped into a linked field (the same time, whether or not the
/// field links one).
struct TSignatureEvent {
    QString fField;
    int fPage = 0;
    QDateTime fTime;
};

/// A file the signed document was made from, with its SHA-256 as read.
struct TSourceFile {
    QString fRole; ///< "package", "document", "map" or "answers"
    QString fName; ///< its file name, without folder
    QByteArray fSha256;
};

/// The document open in the program: its pages, the page in view with its
/// fields as objects, every field in the item manager, the answers and the
/// history, the flags that say how it is handled and whether it holds unsaved
/// work, its file names, the temporary folders of an opened package, the
/// attached files and the signatures captured for it. The operations of the
/// signing road (loading, data entry, signing, packages, output) work on one
/// document; the window only shows it.
///
/// The page view model (`fPageView`) lives here and not in the window state:
/// the item manager turns fields into its objects, data entry writes their
/// texts, signing draws into it and the output burns it, all of which also
/// run without a window (inkvale-tool). The widget only paints it.
///
/// Fields are public on purpose: the operations share them as one record.
class TSignDocument {
public:
    TSignDocument() = default;
    ~TSignDocument();
    TSignDocument(const TSignDocument &) = delete;
    TSignDocument &operator=(const TSignDocument &) = delete;

    TPageList fPages;       ///< the pages of the document (the thumbnail column)
    TPageList fMViewBuffer; ///< the pages as they were before they were drawn on
    TVectorPage fPageView;  ///< the page in view with its fields as objects
    TFontSpec fDefaultFont; ///< the font of new fields; a map file may change it
    /// True for a document opened for signing without the overlay marker in
    /// its name: entered values and signatures are drawn into the page images
    /// at once and the field objects stay hidden. False for an overlay
    /// document, whose values live in the fields and the answers until output.
    bool fDirectMode = false;
    TSignatureItemsManager fItemManager{&fPageView, &fDefaultFont, &fDirectMode};
    TNameValueList fAnswerList;
    TNameValueList fHistoryList;
    /// The history as last read from or written to the map's history file:
    /// what other desks' entries are told apart from when it is merged.
    TNameValueList fHistoryBaseline;
    QList<TCachedSignature> fCacheSignList;

    bool fSignDirty = false;           ///< entered data or signatures not saved yet
    bool fMapModified = false;         ///< the map has unsaved edits
    bool fProcessingDataEntry = false; ///< answers are being written into the fields

    QString fImageName;      ///< the document file loaded
    QString fMapFileName;    ///< the map file loaded
    QString fToSignFileName; ///< the package the document came from
    /// The package as it was opened: only that file goes to backup.
    TFileIdentity fToSignIdentity;
    /// The claim the opened package was renamed to (see road/Claims.h), held
    /// until it goes to backup or is given back; it outlives `Close`.
    QString fClaimFile;
    /// The package file as it is on disk now: its claim while one is held.
    QString ToSignFileOnDisk() const { return fClaimFile.isEmpty() ? fToSignFileName : fClaimFile; }
    QString fTempDir;    ///< where an opened package was unpacked
    QString fTempExeDir; ///< where data carried in the program file was unpacked
    QStringList fAttachedFiles;
    /// What was opened for signing, hashed when it was opened: the package,
    /// or the document, map and answers files of a plain document.
    QList<TSourceFile> fSources;
    QString fDocumentMember; ///< the document's file name as opened (a package's member)
    /// The signatures given, in order; a cancelled run takes its own back.
    QList<TSignatureEvent> fSignatureEvents;

    int PageCount() const { return fPages.Count(); }

    /// Closes the document: pages, page view, fields, signatures (and their
    /// events), the sources, file names,
    /// the unsaved mark and the attached files go; direct mode ends. The
    /// answers, the history and `fMapModified` stay, as do the temporary
    /// folders (see `ClearTempFolders`).
    void Close();

    /// The cached signature of `mName` (ignoring case); null when none.
    const QImage *CachedSignature(const QString &mName) const;
    /// Frees every cached signature.
    void ClearSignatureCache() { fCacheSignList.clear(); }

    /// The answers file of a map: beside it, with the extension ".ans".
    static QString AnswersFileName(const QString &mMapFileName);
    /// The history file of a map: in the map folder `mMapFileFolder`, named
    /// after the map with the extension ".hst", wherever the map itself lies.
    static QString HistoryFileName(const QString &mMapFileName, const QString &mMapFileFolder);
};
