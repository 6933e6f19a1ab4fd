#pragma once

#include "workflow/window/RecentFiles.h"

#include <QString>

class TMainState;

/// The File menu's commands and the page commands of the Tools menu: open,
/// append and save a document, add, remove and delete pages, print (its two
/// halves around the print dialog), the folders to browse, Setup, Check for
/// Update, and the recently opened files (opening one by the command of its
/// kind, remembering what was opened). It works on the main state's document
/// and settings; `Connect` gives the commands their handlers.
class TFileMenuCommands {
public:
    explicit TFileMenuCommands(TMainState &mState) : fState(mState) {}

    /// Registers the commands of the File menu and the page commands.
    void Connect();

    /// Documents, maps and packages the person opened, newest first; kept in
    /// the settings file.
    TRecentFiles fRecentFiles;
    /// Opens `mFile` by the command of its kind (`OpenCommandFor`) as if the
    /// person had chosen it in that command's open dialog (a recent file, a
    /// dropped file). A file that no longer exists is taken off the recent
    /// files with a message. True when the command ran to its end; false when
    /// the file is missing or its command cannot run now.
    bool OpenFile(const QString &mFile);
    /// After a command: `mAskedFile`, the file the command's open dialog
    /// gave, joins the recent files when the command opened it.
    void RememberAskedFile(const QString &mAskedFile);

    /// Opens `mFolder` in the file browser, or warns that it does not exist.
    void BrowseFolder(const QString &mFolder);
    void OpenDocument();
    void AppendAdditionalDocument();
    void RemovePage();
    void DeleteCurrentPage();
    void AddaPage();
    void SaveDocument();
    /// Print, first half: keeps the pages in the backup and draws the fields
    /// into them. Always pair with `FinishPrint`.
    void PreparePrint();
    /// Print, second half: the pages come back without the drawn fields; the
    /// print settings are saved when the person printed.
    void FinishPrint(bool mPrinted);

private:
    TMainState &fState;
};
