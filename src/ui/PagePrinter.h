#pragma once

#include "imaging/PageList.h"
#include "workflow/window/PrintSettings.h"

#include <QImage>
#include <QPageSize>
#include <QString>

class QPrinter;
class QWidget;

/// Shows Qt's print preview of `mPages` with `mSettings` (margins, position,
/// size mode) under the job name `mJobName`. With no printer installed the
/// preview prints to a PDF file. Returns true when the person printed; the
/// margins and the dialog size they left are then written back to `mSettings`.
bool RunPrintPreview(QWidget *mParent, const TPageList &mPages, TPrintSettings &mSettings, const QString &mJobName,
                     const QString &mPdfFolder);

/// Where a print-out to PDF is proposed when no printer is installed: the
/// folder last printed to in this session, else the user's documents folder.
/// An unsigned print-out never lands among the signed documents.
QString PrintOutFolder();

/// The proposed PDF of a print-out: "<folder><job> (print-out).pdf".
QString PrintOutFileName(const QString &mFolder, const QString &mJobName);

/// The standard paper a page of `mPage`'s size is printed on, when its size
/// matches one (a Letter scan on Letter); else an invalid size.
QPageSize PaperOfPage(const TPage &mPage);

/// Draws the pages onto `mPrinter`, one page per sheet, as `mSettings` places
/// them inside the printer's margins.
void PaintPages(QPrinter &mPrinter, const TPageList &mPages, const TPrintSettings &mSettings);
