#pragma once

#include <QMainWindow>

namespace mzt::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace mzt::ui
