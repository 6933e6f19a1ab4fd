#pragma once

#include <QString>
#include <QStringList>

// Ordered `name=value` lines as the wizard keeps them: the pending property
// lines of a script object, default answers and stored settings. A name is
// the text before the first "=", compared without regard to the case of a-z;
// when a name occurs twice the first line counts.

/// Index of the first line whose name is `mName`; -1 when none.
qsizetype IndexOfName(const QStringList &mLines, const QString &mName);

/// Value of the first line named `mName`; the empty text when none.
QString ValueOfName(const QStringList &mLines, const QString &mName);

/// Sets the first line named `mName` in place, appends one when missing, and
/// removes it when `mValue` is empty.
void SetValueOfName(QStringList &mLines, const QString &mName, const QString &mValue);

/// Splits text into lines at CR LF, LF or CR; a final line break gives no
/// extra empty line.
QStringList SplitScriptLines(const QString &mText);
