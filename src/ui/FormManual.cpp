/*
 * Pulls the manual out of the README built in as a resource and shows it as Markdown in one
 * dialog. ShowManual keeps at most one dialog alive and brings it forward on later calls.
 */
#include "ui/FormManual.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

// The resource lives in a static library: its registration is asked for,
// or the linker drops it.
static void InitManualResource() {
    Q_INIT_RESOURCE(Manual);
}

QString ManualMarkdown() {
    InitManualResource();
    QFile file(QStringLiteral(":/manual/README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The manual is missing from this build.");
    const QString readme = QString::fromUtf8(file.readAll());
    // With <!-- manual -->A<!-- end of manual --> the result is the title line plus A; afterMark +
    // 3 steps past the three characters of -->.
    const qsizetype begin = readme.indexOf(QStringLiteral("<!-- manual"));
    const qsizetype afterMark = begin < 0 ? -1 : readme.indexOf(QStringLiteral("-->"), begin);
    const qsizetype end = readme.indexOf(QStringLiteral("<!-- end of manual -->"));
    // No opening mark, no --> after it, or an end mark that is missing (-1) or earlier: the whole
    // README is shown.
    if (afterMark < 0 || end < afterMark)
        return readme;
    return QStringLiteral("# Inkvale\n") + readme.mid(afterMark + 3, end - afterMark - 3);
}

TformManual::TformManual(QWidget *mParent) : QDialog(mParent) {
    setObjectName(QStringLiteral("formManual"));
    setWindowTitle(QStringLiteral("Inkvale Manual"));
    resize(720, 640);
    auto *column = new QVBoxLayout(this);
    txbrManual = new QTextBrowser(this);
    txbrManual->setObjectName(QStringLiteral("txbrManual"));
    txbrManual->setOpenExternalLinks(true);
    txbrManual->setMarkdown(ManualMarkdown());
    column->addWidget(txbrManual);
}

void ShowManual(QWidget *mParent) {
    // The guarded pointer turns null when the dialog deletes itself on close, so the next call
    // builds a new one with that call's parent.
    static QPointer<TformManual> open;
    if (!open) {
        open = new TformManual(mParent);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
    open->activateWindow();
}
