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
