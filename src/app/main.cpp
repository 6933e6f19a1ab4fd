// inkvale: the desktop program.

#include "imaging/PdfRasteriser.h"
#include "ui/AppSetup.h"
#include "ui/FormMain.h"
#include "ui/PromptWindows.h"
#include "util/InkvaleError.h"
#include "util/SessionBus.h"
#include "workflow/interaction/FailureGuard.h"
#include "workflow/road/PackageFiles.h"
#include "workflow/update/Updater.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <malloc.h>

#ifdef INKVALE_FIRST_PAINT_PROBE
#include "FirstPaint.h"
#endif

#include <cstdio>

int main(int argc, char **argv) {
    // Page buffers are tens of megabytes: keep glibc from handing each one
    // back to the kernel and asking for it again.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        fprintf(stderr, "Inkvale needs a graphical display, and none was found (DISPLAY is not set).\n"
                        "Run it on a desktop, or under a virtual display:\n"
                        "  xvfb-run -a ./scripts/run\n"
                        "or\n"
                        "  Xvfb :1 -screen 0 1400x1000x24 &  DISPLAY=:1 ./scripts/run\n");
        return 1;
    }

    // On a display without a session bus, the first window would wait on a
    // try to launch one.
    AvoidFutileSessionBusLaunch();
    // Read while the display connection is made.
    StartFontSetUp();
    // No failure leaves the event loop: the window shows it as a command's.
    TGuardedApplication<QApplication> app(argc, argv);
    SetUpApplication();
    RemoveStaleScratchFolders();
    RemoveStalePackageFolders();

    int result = 0;
    {
        // The about window without its OK button is the splash while the main
        // window is built.
        auto *splash = new TformAbout;
        splash->butnOk->hide();
        splash->show();
        QApplication::processEvents();

        // An update cut short is settled before the program does anything else.
        QString recovered;
        try {
            recovered = RecoverInterruptedUpdate(QCoreApplication::applicationDirPath());
        } catch (const EInkvale &e) {
            recovered = e.FullText();
        }

        TFormMain main;
        delete splash;
#ifdef INKVALE_FIRST_PAINT_PROBE
        QuitAfterFirstPaint(&main);
#endif
        main.show();
        if (!recovered.isEmpty())
            QMessageBox::information(&main, QCoreApplication::applicationName(), recovered);
        result = QApplication::exec();
    }
    return result;
}
