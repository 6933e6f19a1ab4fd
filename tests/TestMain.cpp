// Test entry point: a Qt application object for the whole run, offscreen
// unless the caller chose a platform (CTest's discovery runs us bare).
#include <gtest/gtest.h>

#include "workflow/interaction/FailureGuard.h"

#include <QtGlobal>
#ifdef INKVALE_GUI_TESTS
#include <QApplication>
using TTestApplication = TGuardedApplication<QApplication>;
#else
#include <QGuiApplication>
using TTestApplication = TGuardedApplication<QGuiApplication>;
#endif

#include <clocale>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TTestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
