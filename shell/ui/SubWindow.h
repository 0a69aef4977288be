// A page taken out of the page control: a small tool window above the main
// window that holds the page's widgets until the page goes back.
#pragma once

#include <QPoint>
#include <QWidget>

class QScrollArea;

namespace mzt::ui {

class SubWindow : public QWidget {
    Q_OBJECT
  public:
    // Takes `content` (the page's widget) out of wherever it is.
    SubWindow(int page, QWidget* content, QWidget* mainWindow);
    int page() const { return page_; }
    QWidget* content() const { return content_; }
    // Hands the page's widget back (the caller puts it onto its sheet).
    QWidget* takeContent();

  signals:
    // The user closed the window at `position`.
    void closedByUser(int page, QPoint position);
    void moved(int page, QPoint position);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    int page_;
    QWidget* content_;
    QScrollArea* scroller_;
};

}  // namespace mzt::ui
