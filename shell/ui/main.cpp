/*
 * Starts the Qt application, names it, shows the main window and runs the event loop until it
 * ends.
 */
#include <QApplication>

#include "shell/ui/MainWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MZT"));
    mzt::ui::MainWindow window;
    window.show();
    return QApplication::exec();
}
