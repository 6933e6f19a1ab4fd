/*
 * Hands printing to a separately loaded print module and remembers the folder last printed to.
 * PrintModule looks up the module's entry table once per process. PaintPages and RunPrintPreview
 * both go through it, so either throws EInkvale when the module is missing or from another build.
 * RunPrintPreview stores the folder the preview reports, which PrintOutFolder then proposes.
 */
#include "ui/PagePrinter.h"

#include "ui/PrintModule.h"
#include "util/StringUtils.h"
#include "util/InkvaleError.h"
#include "util/ProgramModules.h"

#include "Version.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Empty until a preview reports a folder, so PrintOutFolder falls back to the documents folder.
QString gLastPrintOutFolder;

const TPrintModuleEntries &PrintModule() {
    static QString problem;
    // The static initialiser runs once: a failed load stays failed, and every later call throws
    // with the same problem text.
    static const TPrintModuleEntries *const entries = [] {
        using TEntriesFunction = const TPrintModuleEntries *(*)();
        auto function = reinterpret_cast<TEntriesFunction>(
            ProgramModuleEntry(cPrintModuleFileName, "InkvalePrintModuleEntries", problem));
        const TPrintModuleEntries *loaded = function ? function() : nullptr;
        // Both the module interface version and the program version text must match.
        if (loaded &&
            (loaded->fVersion != cPrintModuleVersion || qstrcmp(loaded->fProgramVersion, INKVALE_VERSION_TEXT) != 0)) {
            problem =
                QStringLiteral("%1 belongs to another build of Inkvale.").arg(QLatin1String(cPrintModuleFileName));
            loaded = nullptr;
        }
        return loaded;
    }();
    if (!entries)
        throw EInkvale(QStringLiteral("Inkvale's printing cannot be loaded: %1").arg(problem));
    return *entries;
}

} // namespace

QString PrintOutFolder() {
    if (!gLastPrintOutFolder.isEmpty())
        return gLastPrintOutFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return IncludeTrailingPathDelimiter(QDir(documents).exists() ? documents : QDir::homePath());
}

QString PrintOutFileName(const QString &mFolder, const QString &mJobName) {
    return IncludeTrailingPathDelimiter(mFolder) + (mJobName.isEmpty() ? QStringLiteral("Inkvale") : mJobName) +
           QStringLiteral(" (print-out).pdf");
}

QPageSize PaperOfPage(const TPage &mPage) {
    // A zero resolution would divide by zero below.
    if (mPage.fDpiX <= 0 || mPage.fDpiY <= 0)
        return QPageSize();
    // For example, 2550×3300 pixels at 300 dpi gives 8.5×11 inches, which is Letter in either
    // orientation.
    const QSizeF inches(double(mPage.Width()) / mPage.fDpiX, double(mPage.Height()) / mPage.fDpiY);
    const QPageSize::PageSizeId id = QPageSize::id(inches, QPageSize::Inch, QPageSize::FuzzyOrientationMatch);
    return id == QPageSize::Custom ? QPageSize() : QPageSize(id);
}

void PaintPages(QPrinter &mPrinter, const TPageList &mPages, const TPrintSettings &mSettings) {
    PrintModule().fPaintPages(mPrinter, mPages, mSettings);
}

bool RunPrintPreview(QWidget *mParent, const TPageList &mPages, TPrintSettings &mSettings, const QString &mJobName,
                     const QString &mPdfFolder) {
    QString printedTo;
    const bool printed = PrintModule().fRunPrintPreview(mParent, mPages, mSettings, mJobName, mPdfFolder, &printedTo);
    // An empty answer keeps the folder from the previous print.
    if (!printedTo.isEmpty())
        gLastPrintOutFolder = printedTo;
    return printed;
}
