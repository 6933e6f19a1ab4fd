#include "ui/AppSetup.h"

#include "imaging/VectorPage.h"

#include <QApplication>

void SetUpApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Inkvale"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brenwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("inkvale"));
    EnsureFieldFonts();
}
