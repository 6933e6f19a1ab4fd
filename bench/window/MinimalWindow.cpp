// The smallest Qt widgets program: one empty window, ended after its first paint.
#include "FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1100, 800);
    QuitAfterFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
