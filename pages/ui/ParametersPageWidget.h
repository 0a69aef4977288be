// The Parameters page: the object tree on the left, the parameter or
// characteristic line details on the right. Everything it shows comes from
// the page model's published view; the user's actions go to the model as
// tasks for the device side, never as direct calls.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "pages/ParametersPage.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QTableWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mzt::ui {

class LinePlotWidget;

class ParametersPageWidget : public QWidget {
    Q_OBJECT
  public:
    // Runs an action on the device side (where the model lives).
    using Post = std::function<void(std::function<void(pages::ParametersPage&)>)>;
    // The model's latest published view.
    using ViewSource = std::function<pages::ParametersView()>;

    ParametersPageWidget(pages::ParametersPage& model, Post post, ViewSource views,
                         QWidget* parent = nullptr);

    // Draws what changed in the latest view.
    void sync();
    void draw(const pages::ParametersView& view);

    // For tests and screenshots.
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* targetEdit() const { return target_; }
    QPushButton* changeButton() const { return change_; }
    QPushButton* defaultButton() const { return default_; }
    QGroupBox* parameterPanel() const { return parameterBox_; }
    QGroupBox* charLinePanel() const { return lineBox_; }
    QLabel* valueLabel() const { return value_; }
    QLabel* protectedLabel() const { return protected_; }
    QLabel* extrasLabel() const { return extras_; }
    QTableWidget* lineTable() const { return lineTable_; }
    QComboBox* validPointsChooser() const { return lineValid_; }
    QCheckBox* autoRangeBox() const { return lineAutoRange_; }
    QPushButton* lineSaveButton() const { return lineSave_; }
    QPushButton* lineDefaultButton() const { return lineDefault_; }
    LinePlotWidget* linePlot() const { return linePlot_; }
    QLabel* linePointsLabel() const { return linePoints_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuildTree(const pages::ParametersView& view);
    void selectKey(int32_t key);
    QLabel* addRow(QGridLayout* grid, int row, const char* caption);

    pages::ParametersPage& model_;
    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    uint64_t drawnTree_ = ~uint64_t{0};
    uint64_t servedFocus_ = 0;

    QTreeWidget* tree_ = nullptr;
    QGroupBox* parameterBox_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* unit_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* range_ = nullptr;
    QLineEdit* defaultEdit_ = nullptr;
    QPushButton* default_ = nullptr;
    QLineEdit* target_ = nullptr;
    QPushButton* change_ = nullptr;
    QLabel* protected_ = nullptr;
    QLabel* unsinkable_ = nullptr;
    QLabel* isDefault_ = nullptr;
    QLabel* extras_ = nullptr;

    QGroupBox* lineBox_ = nullptr;
    QLabel* lineCode_ = nullptr;
    QLabel* lineName_ = nullptr;
    QLabel* lineDescription_ = nullptr;
    QLabel* lineUnit_ = nullptr;
    QLabel* linePoints_ = nullptr;
    QLabel* lineFlags_ = nullptr;
    QComboBox* lineValid_ = nullptr;
    QCheckBox* lineAutoRange_ = nullptr;
    QTableWidget* lineTable_ = nullptr;
    LinePlotWidget* linePlot_ = nullptr;
    QLabel* lineMinX_ = nullptr;
    QLabel* lineMaxX_ = nullptr;
    QLabel* lineMinY_ = nullptr;
    QLabel* lineMaxY_ = nullptr;
    QPushButton* lineSave_ = nullptr;
    QPushButton* lineDefault_ = nullptr;
    uint64_t drawnCells_ = ~uint64_t{0};
};

}  // namespace mzt::ui
