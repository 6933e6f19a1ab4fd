#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// A made-up scanned form for trying the program out and for tests: a
// three-page residential lease on letter paper at 300 DPI, 1 bit per pixel
// like the pages a counter's scanner produces, and the signature map that
// fits it. Page and map are drawn from one layout table, so every field sits
// on the line or in the box printed for it: text fields just above their
// writing line, check boxes and the memo exactly on their printed box,
// signatures above their signature line with the date field they stamp.
// The map also carries global fields (page 0) whose names return on the
// pages, so one answer in global entry fills every place that asks for it.

/// Draws page `mPage` (0-based) of `mPageCount` of the sample form: 2550 x
/// 3300 pixels, 1-bit (Format_Mono, black on white), marked 300 DPI.
QImage MakeSampleFormPage(int mPage, int mPageCount);

/// Writes the pages as one multi-page TIFF through the page writer: CCITT G4
/// when every page is 1-bit, LZW otherwise, each page at its own resolution.
/// Throws EInkvale naming the file when it cannot be written; an earlier
/// file of that name is then left as it was.
void WriteMultiPageTiff(const QString &mFileName, const QList<QImage> &mPages);

/// Writes the sample form of `mPageCount` pages to `mFileName` (G4 TIFF).
void WriteSampleForm(const QString &mFileName, int mPageCount = 3);

/// Writes the signature map of the three-page sample form with the model's
/// map writer. Throws EInkvale when it cannot be written.
void WriteSampleMap(const QString &mFileName);

/// Writes the answers that come with the sample map (the landlord's name).
void WriteSampleAnswers(const QString &mFileName);

/// Makes the working folders Map, Templates, ToSign, Signed and Incomplete in
/// `mFolder`, with the "backup" folders of ToSign and Incomplete, and puts the sample form ("Templates/Lease
/// Agreement.tif", 3 pages), its map ("Map/Lease.smp", whose name is the start of the form's) and the map's answers
/// ("Map/Lease.ans") into them. A file that exists already is kept unless `mForce` is set. Returns the paths written;
/// throws EInkvale naming a folder or file that cannot be made.
QStringList MakeSampleFolders(const QString &mFolder, bool mForce = false);
