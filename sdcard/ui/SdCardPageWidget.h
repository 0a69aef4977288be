// The SD card page: the card with its diagram and logo, the partitions with
// their fill levels and used ranges, the block range fields and the card
// actions. It draws the page model's published view and posts the user's
// actions to the device side.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdcard/SdCardPage.h"

class QCheckBox;
class QComboBox;
class QTableWidget;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace mzt::ui {

// The card diagram: a circle with one sector per partition.
class CardDiagram : public QWidget {
  public:
    explicit CardDiagram(QWidget* parent = nullptr);
    void setCard(uint32_t blockCount, const std::array<uint32_t, 3>& partitionBlocks);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    uint32_t blockCount_ = 0;
    std::array<uint32_t, 3> blocks_{};
};

class SdCardPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(sdcard::SdCardPageModel&)>)>;
    using ViewSource = std::function<sdcard::SdCardView()>;
    // Asks for the dump file to write back; "" when cancelled.
    using ChooseFile = std::function<QString()>;

    SdCardPageWidget(Post post, ViewSource views, ChooseFile chooseFile, QWidget* parent = nullptr);

    void sync();
    void draw(const sdcard::SdCardView& view);
    // While the shell's busy lock is on (a read-out, dump or write-back runs)
    // the buttons that start card operations are disabled.
    void setBusy(bool busy);

    QLineEdit* field(int which) const { return fields_[static_cast<size_t>(which)]; }
    QLabel* statusLabel() const { return status_; }
    QLabel* rangeLabel(int partition) const { return ranges_[static_cast<size_t>(partition)]; }
    QPushButton* button(const char* objectName) const;
    QTableWidget* loggerGrid() const { return loggerGrid_; }
    // Asks for the logger configuration file to load; "" when cancelled.
    void setChooseConfigFile(ChooseFile choose) { chooseConfigFile_ = std::move(choose); }
    // Cancel raises the stop flag of the running operation at once (it is
    // not queued behind the operation).
    void setCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    // Opens a folder in the desktop's file browser.
    void setOpenFolder(std::function<void(const QString&)> open) { openFolder_ = std::move(open); }

    // The operation display: name, bar, count, time left, Cancel, and the
    // end message with the file it wrote.
    QWidget* operationPanel() const { return opPanel_; }
    QProgressBar* operationBar() const { return opBar_; }
    QLabel* operationCount() const { return opCount_; }
    QPushButton* cancelButton() const { return opCancel_; }
    QLabel* operationMessage() const { return opMessage_; }
    QPushButton* operationFileButton() const { return opFile_; }
    // The notice of an operation that did not complete while the page was
    // not shown (the window changes page when the link is lost); nullptr
    // when none is open.
    QMessageBox* endNotice() const { return endNotice_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* buildLoggerPanel();
    QWidget* buildOperationPanel();
    void drawOperation(const sdcard::CardOperationView& op);
    void showEndNotice(const sdcard::CardOperationView& op);
    void openFolderOf(const QString& file);
    void drawLogger(const sdcard::LoggerPanelView& l);
    QPushButton* addButton(QWidget* parent, const char* name, const char* text,
                           std::function<void(sdcard::SdCardPageModel&)> action);

    Post post_;
    ViewSource views_;
    ChooseFile chooseFile_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    std::vector<QPushButton*> operations_;

    QLabel* logo_ = nullptr;
    QString logoName_;
    CardDiagram* diagram_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* capacity_ = nullptr;
    QLabel* diag_ = nullptr;
    QLabel* overflow_ = nullptr;
    QLabel* loggerLamp_ = nullptr;
    std::array<QPushButton*, 3> speed_{};
    std::array<QProgressBar*, 3> bars_{};
    std::array<QLabel*, 3> percents_{};
    std::array<QLabel*, 3> levels_{};
    std::array<QLabel*, 4> ranges_{};  // ELOG, DLOG_A, DLOG_B, CUST
    std::array<QCheckBox*, sdcard::kDumpBoxCount> dumpBoxes_{};
    std::array<QLineEdit*, sdcard::kHexFieldCount> fields_{};
    QLabel* sigIdxA_ = nullptr;
    QLabel* sigIdxB_ = nullptr;
    QWidget* selectionPanel_ = nullptr;
    std::array<QCheckBox*, 3> options_{};
    QLabel* lastFile_ = nullptr;

    ChooseFile chooseConfigFile_;
    std::function<void()> cancel_;
    std::function<void(const QString&)> openFolder_;
    QWidget* opPanel_ = nullptr;
    QLabel* opName_ = nullptr;
    QProgressBar* opBar_ = nullptr;
    QLabel* opCount_ = nullptr;
    QLabel* opTimeLeft_ = nullptr;
    QPushButton* opCancel_ = nullptr;
    QLabel* opMessage_ = nullptr;
    QPushButton* opFile_ = nullptr;
    QString opFilePath_;
    uint64_t opDrawnEnds_ = ~uint64_t{0};
    uint64_t opNoticedEnds_ = 0;
    // An end that did not complete, drawn while the page was shown: said in
    // a notice too when the window leaves the page right after it.
    std::optional<sdcard::CardOperationView> pendingNotice_;
    QElapsedTimer pendingSince_;
    QPointer<QMessageBox> endNotice_;
    QTableWidget* loggerGrid_ = nullptr;
    QComboBox* signalChooser_ = nullptr;
    QComboBox* eventChooser_ = nullptr;
    QComboBox* trackChooser_ = nullptr;
    QCheckBox* diffBox_ = nullptr;
    QCheckBox* want16_ = nullptr;
    QCheckBox* want32_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QLabel* sourcesCaption_ = nullptr;
    QLabel* configFile_ = nullptr;
    QPushButton* chartButton_ = nullptr;
    QString chartFile_;
    std::vector<std::string> shownSignals_;
    std::vector<std::string> shownEvents_;
};

}  // namespace mzt::ui
