#include "shell/ui/SubWindow.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mzt::ui {

SubWindow::SubWindow(int page, QWidget* content, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), page_(page), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // As on its sheet, the page scrolls when the window is made smaller
    // than it needs.
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    layout->addWidget(scroller_);
    if (content_ != nullptr) {
        scroller_->setWidget(content_);
        content_->show();
    }
}

QWidget* SubWindow::takeContent() {
    content_ = nullptr;
    return scroller_->takeWidget();
}

void SubWindow::closeEvent(QCloseEvent* event) {
    // The window goes away at once; the page returns to its sheet when the
    // device side has taken it out of its table.
    event->accept();
    emit closedByUser(page_, pos());
}

void SubWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit moved(page_, pos());
}

}  // namespace mzt::ui
