// The File menu's snapshot entries and their dialogs: the table of
// differences (compare, and the confirmation of a load), the progress with
// Cancel, and the end notice. The jobs run in shell::SnapshotModel on the
// device side; this draws its view and posts the user's answers.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "shell/ViewBoard.h"
#include "snapshot/SnapshotModel.h"
#include "snapshot/SnapshotModels.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace mzt::ui {

// A CompareTable for a view; a click on a column title sorts by it.
class CompareTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit CompareTableModel(snapshot::CompareTable table, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    const snapshot::CompareTable& table() const { return table_; }

  private:
    snapshot::CompareTable table_;
};

// The differences as a table that can be sorted and copied. A
// confirmation also names the backup and asks Load or Cancel.
class SnapshotTableDialog : public QDialog {
    Q_OBJECT
  public:
    SnapshotTableDialog(QWidget* parent, const QString& title, const QString& intro,
                        snapshot::CompareTable table, const QString& backup, bool confirm);
    QTableView* view() const { return view_; }
    QPushButton* copyButton() const { return copy_; }
    // Load in a confirmation, Close otherwise.
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* introLabel() const { return intro_; }
    QLabel* backupLabel() const { return backup_; }
    // What Copy puts on the clipboard: the selected rows, or all.
    QString copyText() const;
    void copy();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CompareTableModel* model_;
    QTableView* view_;
    QLabel* intro_;
    QLabel* backup_ = nullptr;
    QPushButton* copy_;
    QPushButton* accept_;
    QPushButton* cancel_ = nullptr;
};

// A snapshot job's progress with Cancel.
class SnapshotProgressDialog : public QDialog {
    Q_OBJECT
  public:
    SnapshotProgressDialog(QWidget* parent, std::function<void()> cancel);
    void draw(const sdcard::CardOperationView& op);
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* bar() const { return bar_; }

  private:
    QLabel* name_;
    QProgressBar* bar_;
    QLabel* count_;
    QPushButton* cancel_;
    uint64_t drawnEnds_ = ~uint64_t{0};
};

class SnapshotMenu : public QObject {
    Q_OBJECT
  public:
    enum Entry { kSave, kCompare, kLoad };
    static constexpr uint32_t kFirstCaption = 0x00180032;  // the three entries' texts

    // Adds the entries to `fileMenu` before `before`. `post` runs a task on
    // the device side, where the model lives.
    SnapshotMenu(QWidget* window, QMenu* fileMenu, QAction* before, shell::Shell& shell,
                 std::function<void(std::function<void()>)> post, shell::SnapshotServices services);
    ~SnapshotMenu() override;

    // Device side: publishes the view when it changed.
    void publish();
    // The folder chooser (tests answer it); "" when cancelled.
    void setChooseFolder(std::function<QString(const QString& title)> choose) {
        chooseFolder_ = std::move(choose);
    }

    QAction* action(Entry e) const { return actions_[e]; }
    SnapshotTableDialog* tableDialog() const { return table_; }
    SnapshotProgressDialog* progressDialog() const { return progress_; }
    QMessageBox* endNotice() const { return notice_; }
    shell::SnapshotModel& model() { return *model_; }

  private:
    void sync();
    void start(Entry e);
    QString title(Entry e) const;
    void showTable(const QString& title, const QString& intro, snapshot::CompareTable table,
                   const QString& backup, uint64_t ticket);
    void showNotice(const sdcard::CardOperationView& op);

    QWidget* window_;
    shell::Shell& shell_;
    std::function<void(std::function<void()>)> post_;
    std::unique_ptr<shell::SnapshotModel> model_;
    shell::ViewBoard<shell::SnapshotView> board_;
    uint64_t published_ = ~uint64_t{0};
    std::function<QString(const QString&)> chooseFolder_;
    std::string folder_;  // where the chooser starts
    std::array<QAction*, 3> actions_{};
    QPointer<SnapshotTableDialog> table_;
    uint64_t tableTicket_ = 0;  // the offer the open confirmation answers
    QPointer<SnapshotProgressDialog> progress_;
    QPointer<QMessageBox> notice_;
    uint64_t drawnEnds_ = 0;
    uint64_t drawnCompares_ = 0;
    uint64_t drawnConfirm_ = 0;
};

}  // namespace mzt::ui
