#pragma once

#include "imaging/PageList.h"
#include "workflow/window/PrintSettings.h"

#include <QString>

class QPrinter;
class QWidget;

// The print module: printing with Qt Print Support, built as a library of
// its own (libinkvale-print.so) that the window loads when it first prints.
// Qt Print Support is a few milliseconds of every start otherwise. The
// functions of PagePrinter.h call it through this table.

struct TPrintModuleEntries {
    /// cPrintModuleVersion and the program version of the module's build.
    int fVersion;
    const char *fProgramVersion;
    /// RunPrintPreview; sets the folder of a print-out to PDF.
    bool (*fRunPrintPreview)(QWidget *, const TPageList &, TPrintSettings &, const QString &, const QString &,
                             QString *);
    void (*fPaintPages)(QPrinter &, const TPageList &, const TPrintSettings &);
};

/// Changes with every change of TPrintModuleEntries or of a type it passes.
constexpr int cPrintModuleVersion = 1;

/// The module's one exported entry point.
extern "C" const TPrintModuleEntries *InkvalePrintModuleEntries();

/// The file name of the module.
inline constexpr const char *cPrintModuleFileName = "libinkvale-print.so";
