#pragma once

#include <QImage>
#include <QList>
#include <QString>

// A made-up scanned form for trying the program out and for tests: letter
// pages at 300 DPI with a title, labelled lines, boxes and check boxes, as a
// 1-bit multi-page TIFF like the ones a counter's scanner produces.

/// Draws page `mPage` (0-based) of `mPageCount` of the sample form, 1-bit, 300 DPI.
QImage MakeSampleFormPage(int mPage, int mPageCount);

/// Writes the pages as one multi-page TIFF (CCITT G4 for 1-bit pages, LZW
/// otherwise) with their resolution. Throws EInkvale naming the file when it
/// cannot be written; nothing is left at `mFileName` then.
void WriteMultiPageTiff(const QString &mFileName, const QList<QImage> &mPages);

/// Writes the sample form of `mPageCount` pages to `mFileName`.
void WriteSampleForm(const QString &mFileName, int mPageCount = 3);

/// Writes the signature map of the sample form: its text, check-box, memo and
/// signature fields in inches. Throws EInkvale when it cannot be written.
void WriteSampleMap(const QString &mFileName);

/// Makes the working folders Map, Templates, ToSign, Signed and Incomplete in
/// `mFolder` and puts the sample form ("Lease Agreement.tif", 3 pages) into
/// Templates and its map ("Lease.smp") into Map; existing files are kept.
/// Returns the paths written.
QStringList MakeSampleFolders(const QString &mFolder);
