// The to-sign monitor window, offscreen: it follows the folder while open,
// Open is enabled only with entries, and Enter and a double-click open.

#include "TestSupport.h"
#include "ui/FormDocumentsToSign.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QHeaderView>
#include <QTreeView>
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
    EXPECT_EQ(dialog.Count(), 0);
    EXPECT_FALSE(dialog.butnOpen->isEnabled());
    EXPECT_TRUE(dialog.butnOpen->isDefault());

    PutPackageStandIns(dir.Path(), {"Lease.stif"});
    WriteBytes(dir.File("readme.txt"), "x");
    ASSERT_TRUE(WaitUntil([&] { return dialog.Count() == 1; }));
    EXPECT_EQ(dialog.RowText(0), "Lease.stif");
    EXPECT_TRUE(dialog.butnOpen->isEnabled());
    EXPECT_EQ(dialog.SelectedFile(), "") << "nothing is picked for the person";
    dialog.butnOpen->click();
    EXPECT_TRUE(dialog.isVisible());

    // A picked package stays picked when others come and go.
    dialog.SelectRow(0);
    PutPackageStandIns(dir.Path(), {"Loan.stif", "Aardvark.stif"});
    ASSERT_TRUE(WaitUntil([&] { return dialog.Count() == 3; }));
    EXPECT_EQ(dialog.SelectedFile(), "Lease.stif");
    QFile::remove(dir.File("Aardvark.stif"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Count() == 2; }));
    EXPECT_EQ(dialog.SelectedFile(), "Lease.stif");

    QFile::remove(dir.File("Lease.stif"));
    QFile::remove(dir.File("Loan.stif"));
    ASSERT_TRUE(WaitUntil([&] { return dialog.Count() == 0; }));
    EXPECT_FALSE(dialog.butnOpen->isEnabled());
    dialog.butnOpen->click(); // nothing selected: stays open
    EXPECT_TRUE(dialog.isVisible());
}

TEST(DocumentsToSign, EnterAndDoubleClickOpenTheSelectedPackageEscOpensNone) {
    TScratchDir dir;
    PutPackageStandIns(dir.Path(), {"A.stif", "B.stif"});

    OnMonitor([](TformDocumentstoSign *d) {
        d->SelectRow(d->fModel.RowOf("B.stif"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(d->lsbxFiles, &enter);
    });
    TListSort sort;
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), sort, nullptr), dir.File("B.stif"));

    OnMonitor([](TformDocumentstoSign *d) {
        const int row = d->fModel.RowOf("A.stif");
        ASSERT_GE(row, 0);
        d->SelectRow(row);
        Q_EMIT d->lsbxFiles->doubleClicked(d->fModel.index(row, 0));
    });
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), sort, nullptr), dir.File("A.stif"));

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
        first = d->RowText(0);
        EXPECT_EQ(d->SelectedFile(), first);
        QApplication::sendEvent(d->lsbxFiles, &enter);
    });
    const QString chosen = ChooseDocumentToSign(dir.Path(), sort, nullptr);
    EXPECT_EQ(chosen, dir.File(first));

    OnMonitor([](TformDocumentstoSign *d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(d, &esc);
    });
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), sort, nullptr), QString());
}

// A package named in another code page shows readably and is chosen by its
// own bytes.
TEST(DocumentsToSign, ANameThatIsNotUtf8ShowsReadablyAndIsChosenByItsBytes) {
    TScratchDir dir;
    PutPackageStandIns(dir.Path(), {"plain.stif"});
    const QByteArray raw = QFile::encodeName(dir.Path()) + "/caf\xe9.stif";
    ASSERT_EQ(::rename(QFile::encodeName(dir.File("plain.stif")).constData(), raw.constData()), 0);
    OnMonitor([](TformDocumentstoSign *d) {
        ASSERT_EQ(d->Count(), 1);
        EXPECT_EQ(d->RowText(0), QStringLiteral("caf\u00e9.stif"));
        d->SelectRow(0); // nothing is picked for the person
        d->butnOpen->click();
    });
    TListSort sort;
    EXPECT_EQ(NativeFileName(ChooseDocumentToSign(dir.Path(), sort, nullptr)), raw);
}

// Fifty packages of different ages: oldest first as a queue, with time and
// size; the person's column stays through a refresh and comes back as chosen.
TEST(DocumentsToSign, ListsTheOldestFirstAndKeepsThePersonsSortAndPick) {
    TScratchDir dir;
    QStringList names;
    for (int i = 0; i < 50; ++i)
        names << QStringLiteral("P%1.stif").arg(i, 2, 10, QLatin1Char('0'));
    PutPackageStandIns(dir.Path(), names);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 50; ++i) {
        QFile f(dir.File(names[i]));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(QByteArray(i * 100, 'x'));
        f.flush(); // written before the time is set, or the close would set it anew
        // P00 is the newest, P49 the oldest, and the sizes run the other way.
        ASSERT_TRUE(f.setFileTime(now.addSecs(-60 * i), QFileDevice::FileModificationTime));
    }
    TformDocumentstoSign dialog;
    TListSort sort;
    dialog.SetSort(sort);
    dialog.SetFolder(dir.Path());
    dialog.show();
    ASSERT_EQ(dialog.Count(), 50);
    EXPECT_EQ(dialog.RowText(0), "P49.stif");
    EXPECT_EQ(dialog.RowText(49), "P00.stif");
    EXPECT_EQ(dialog.RowText(49, TToSignListModel::tcPrepared), now.toString("yyyy-MM-dd HH:mm"));
    EXPECT_EQ(dialog.lsbxFiles->header()->sortIndicatorSection(), int(TToSignListModel::tcPrepared));
    // A package whose time changes under the same name (copied in with its
    // time kept) moves to its place.
    {
        QFile f(dir.File("P00.stif"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(-1), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(WaitUntil([&] { return dialog.RowText(0) == "P00.stif"; })) << dialog.RowText(0).toStdString();

    // The person sorts by size, largest first, and picks one; a new package
    // comes in: the sort and the pick stay.
    dialog.lsbxFiles->sortByColumn(TToSignListModel::tcSize, Qt::DescendingOrder);
    EXPECT_EQ(dialog.RowText(0), "P49.stif");
    dialog.SelectRow(dialog.fModel.RowOf("P10.stif"));
    PutPackageStandIns(dir.Path(), {"New.stif"});
    ASSERT_TRUE(WaitUntil([&] { return dialog.Count() == 51; }));
    EXPECT_EQ(dialog.SelectedFile(), "P10.stif");
    EXPECT_EQ(dialog.RowText(0), "P49.stif");
    EXPECT_EQ(dialog.Sort(), (TListSort{TToSignListModel::tcSize, true}));

    // Through the chooser the sort comes back to be kept in the settings.
    OnMonitor([](TformDocumentstoSign *d) {
        EXPECT_EQ(d->RowText(0), "P49.stif"); // the sort it was given
        d->lsbxFiles->sortByColumn(TToSignListModel::tcName, Qt::AscendingOrder);
        d->reject();
    });
    sort = {TToSignListModel::tcSize, true};
    EXPECT_EQ(ChooseDocumentToSign(dir.Path(), sort, nullptr), QString());
    EXPECT_EQ(sort, (TListSort{TToSignListModel::tcName, false}));
}

TEST(DocumentsToSign, AMissingFolderIsSaidSoInPlaceOfTheList) {
    TScratchDir dir;
    TformDocumentstoSign dialog;
    dialog.SetFolder(dir.File("ToSign"));
    dialog.show();
    EXPECT_TRUE(dialog.lablMissing->isVisible());
    EXPECT_TRUE(dialog.lablMissing->text().contains(dir.File("ToSign")));
    EXPECT_TRUE(dialog.lablMissing->text().contains("File > Setup"));
    EXPECT_FALSE(dialog.lsbxFiles->isVisible());
    // Made later, it is followed.
    QDir().mkpath(dir.File("ToSign"));
    PutPackageStandIns(dir.File("ToSign"), {"A.stif"});
    ASSERT_TRUE(WaitUntil([&] { return dialog.Count() == 1; }));
    EXPECT_FALSE(dialog.lablMissing->isVisible());
    EXPECT_TRUE(dialog.lsbxFiles->isVisible());
}
