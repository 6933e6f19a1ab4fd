#pragma once

#include "imaging/PageList.h"
#include "workflow/PrintSettings.h"

#include <QString>

class QPrinter;
class QWidget;

/// Shows Qt's print preview of `mPages` with `mSettings` (margins, position,
/// size mode) under the job name `mJobName`. With no printer installed the
/// preview prints to a PDF file. Returns true when the person printed; the
/// margins and the dialog size they left are then written back to `mSettings`.
bool RunPrintPreview(QWidget *mParent, const TPageList &mPages, TPrintSettings &mSettings,
                     const QString &mJobName, const QString &mPdfFolder);

/// Draws the pages onto `mPrinter`, one page per sheet, as `mSettings` places
/// them inside the printer's margins.
void PaintPages(QPrinter &mPrinter, const TPageList &mPages, const TPrintSettings &mSettings);
