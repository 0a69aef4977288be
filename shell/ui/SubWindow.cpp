#include "shell/ui/SubWindow.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QVBoxLayout>

namespace mzt::ui {

SubWindow::SubWindow(int page, QWidget* content, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool), page_(page), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    if (content_ != nullptr) {
        layout->addWidget(content_);
        content_->show();
    }
}

QWidget* SubWindow::takeContent() {
    QWidget* content = content_;
    content_ = nullptr;
    if (content != nullptr) {
        layout()->removeWidget(content);
        content->setParent(nullptr);
    }
    return content;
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
