#include "shell/ui/MainWindow.h"

#include <QLabel>
#include <QStatusBar>

namespace mzt::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("MZT"));
    auto* label = new QLabel(QStringLiteral("MZT"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    statusBar()->showMessage(QStringLiteral("----"));
    resize(1024, 720);
}

}  // namespace mzt::ui
