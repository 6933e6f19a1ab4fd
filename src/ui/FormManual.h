#pragma once

#include <QDialog>

class QTextBrowser;

/// The manual: the README's sections on using the program (between its
/// manual marks), built into the program so it reads offline.
QString ManualMarkdown();

/// A window that shows the manual; one at a time, beside the main window.
class TformManual : public QDialog {
    Q_OBJECT
public:
    explicit TformManual(QWidget *mParent = nullptr);

    QTextBrowser *txbrManual;
};

/// Shows the manual (raising it when it is open already).
void ShowManual(QWidget *mParent);
