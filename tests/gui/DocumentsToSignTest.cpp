// The to-sign monitor window, offscreen: it follows the folder while open,
// Open is enabled only with entries, and Enter and a double-click open.

#include "TestSupport.h"
#include "ui/FormDocumentsToSign.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs `mAct` on the monitor once it is shown modally.
void OnMonitor(std::function<void(TformDocumentstoSign *)> mAct) {
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, mAct] {
        if (auto *d = qobject_cast<TformDocumentstoSign *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            mAct(d);
        }
    });
    timer->start(10);
}

} // namespace

TEST(DocumentsToSign, FollowsTheFolderAndEnablesOpenOnlyWithEntries) {
    TScratchDir dir;
    TformDocumentstoSign dialog;
    dialog.SetFolder(dir.Path());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Documents to Sign");
    EXPECT_EQ(dialog.lablPath->text(), dir.Path());
    EXPECT_EQ(dialog.lsbxFiles->count(), 0);
    EXPECT_FALSE(dialog.butnOpen->isEnabled());
    EXPECT_TRUE(dialog.butnOpen->isDefault());

    PutPackageStandIns(dir.Path(), {"Lease.stif"});
    WriteBytes(dir.File("readme.txt"), "x");
    ASSERT_TRUE(WaitUntil([&] { return dialog.lsbxFiles->count() == 1; }));
    EXPECT_EQ(dialog.lsbxFiles->item(0)->text(), "Lease.stif");
    EXPECT_TRUE(dialog.butnOpen->isEnabled());
    EXPECT_EQ(dialog.SelectedFile(), "") << "nothing is picked for the person";
    dialog.butnOpen->click();
    EXPECT_TRUE(dialog.isVisible());

    // A picked package stays picked when others come and go.
    dialog.lsbxFiles->setCurrentRow(0);
    PutPackageStandIns(dir.Path(), {"Loan.stif", "Aardvark.stif"});
    ASSERT_TRUE(WaitUntil([&] { return dialog.lsbxFiles->count() == 3; }));
    EXPECT_EQ(dialog.SelectedFile(), "Lease.stif");
    QFile::remove(dir.File("Aardvark.stif"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.lsbxFiles->count() == 2; }));
    EXPECT_EQ(dialog.SelectedFile(), "Lease.stif");

    QFile::remove(dir.File("Lease.stif"));
    QFile::remove(dir.File("Loan.stif"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.lsbxFiles->count() == 0; }));
    EXPECT_FALSE(dialog.butnOpen->isEnabled());
    dialog.butnOpen->click(); // nothing selected: stays open
    EXPECT_TRUE(dialog.isVisible());
}

TEST(DocumentsToSign, EnterAndDoubleClickOpenTheSelectedPackageEscOpensNone) {
    TScratchDir dir;
    PutPackageStandIns(dir.Path(), {"A.stif", "B.stif"});

    OnMonitor([](TformDocumentstoSign *d) {
        d->lsbxFiles->setCurrentRow(int(d->jvcnToSignFolder.Entries().indexOf("B.stif")));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(d->lsbxFiles, &enter);
    });
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), nullptr), dir.File("B.stif"));

    OnMonitor([](TformDocumentstoSign *d) {
        QListWidgetItem *item = d->lsbxFiles->findItems("A.stif", Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        d->lsbxFiles->setCurrentItem(item);
        Q_EMIT d->lsbxFiles->itemDoubleClicked(item);
    });
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), nullptr), dir.File("A.stif"));

    // Enter before anything is picked opens nothing; the monitor stays. The
    // first Down picks the first entry, Enter then opens it.
    QString first;
    OnMonitor([&first](TformDocumentstoSign *d) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(d->lsbxFiles, &enter);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->SelectedFile(), "");
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(d->lsbxFiles, &down);
        first = d->lsbxFiles->item(0)->text();
        EXPECT_EQ(d->SelectedFile(), first);
        QApplication::sendEvent(d->lsbxFiles, &enter);
    });
    const QString chosen = ChooseDocumentToSign(dir.Path(), nullptr);
    EXPECT_EQ(chosen, dir.File(first));

    OnMonitor([](TformDocumentstoSign *d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &esc);
    });
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), nullptr), QString());
}

// A package named in another code page shows readably and is chosen by its
// own bytes.
TEST(DocumentsToSign, ANameThatIsNotUtf8ShowsReadablyAndIsChosenByItsBytes) {
    TScratchDir dir;
    PutPackageStandIns(dir.Path(), {"plain.stif"});
    const QByteArray raw = QFile::encodeName(dir.Path()) + "/caf\xe9.stif";
    ASSERT_EQ(::rename(QFile::encodeName(dir.File("plain.stif")).constData(), raw.constData()), 0);
    OnMonitor([](TformDocumentstoSign *d) {
        ASSERT_EQ(d->lsbxFiles->count(), 1);
        EXPECT_EQ(d->lsbxFiles->item(0)->text(), QStringLiteral("caf\u00e9.stif"));
        d->lsbxFiles->setCurrentRow(0); // nothing is picked for the person
        d->butnOpen->click();
    });
    EXPECT_EQ(NativeFileName(ChooseDocumentToSign(dir.Path(), nullptr)), raw);
}
