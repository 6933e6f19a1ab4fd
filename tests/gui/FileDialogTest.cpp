// The file dialogs as a person uses them twice in a row (offscreen).
#include "TestSupport.h"
#include "ui/DialogInteraction.h"
#include "workflow/window/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Types `mTyped` into the next file dialog's name and accepts it; records
// the name the dialog showed first.
void TypeIntoNextDialog(const QString &mTyped, QString &mShown) {
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, mTyped, &mShown] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        mShown = name->text();
        name->setText(mTyped);
        static_cast<QDialog *>(dialog)->accept(); // as the Save button does
    });
    timer->start(20);
}

} // namespace

TEST(FileDialog, SecondUseStartsEmptyAndTakesTheFiltersExtension) {
    TScratchDir dir;
    TDialogInteraction ui(nullptr);
    TFileDialogState state;
    PrepareSaveDialog(state, fkDocument, dir.File("Lease Agreement.tif"), TDialogFolders());
    QString shown;
    TypeIntoNextDialog("Lease Agreement.tif", shown);
    ASSERT_TRUE(ui.RunFileDialog(state));
    EXPECT_EQ(shown, "Lease Agreement.tif");

    // Save Image proposes no name and has no extension of its own.
    PrepareSaveDialog(state, fkDocument, QString(), TDialogFolders());
    state.fInitialDir = dir.Path();
    state.fFilterIndex = 2; // PDF Files
    TypeIntoNextDialog("garbage", shown);
    ASSERT_TRUE(ui.RunFileDialog(state));
    EXPECT_EQ(shown, "");
    EXPECT_EQ(state.fFileName, dir.File("garbage.pdf"));

    // Save Signed Document with Tiff Files chosen and the proposed name,
    // which has no extension: a TIFF.
    PrepareSaveDialog(state, fkSigned, dir.File("Lease 7 Miller"), TDialogFolders());
    state.fFilterIndex = 1;
    TypeIntoNextDialog("Lease 7 Miller", shown);
    ASSERT_TRUE(ui.RunFileDialog(state));
    EXPECT_EQ(state.fFileName, dir.File("Lease 7 Miller.tif"));

    // A name typed with an extension keeps it.
    PrepareSaveDialog(state, fkDocument, QString(), TDialogFolders());
    TypeIntoNextDialog("scan.tif", shown);
    ASSERT_TRUE(ui.RunFileDialog(state));
    EXPECT_EQ(state.fFileName, dir.File("scan.tif"));
}
