/*
 * Builds the SD card page's widgets and keeps them in step with SdCardPageModel without ever
 * calling the model directly. Each user action becomes a closure over the model handed to post_.
 * sync reads the current view through views_, and draw repaints only when the view's revision has
 * changed. Buttons made by addButton, plus the suck button, are gathered in operations_ so that
 * setBusy can enable or disable them together. The operation panel shows a running card operation
 * and how it ended. An end that did not complete is also reported once, through a message box that
 * does not wait: at once when the page is hidden, or from hideEvent when the page is left within 5
 * s. CardDiagram draws the partitions as sectors of a disc.
 */
#include "sdcard/ui/SdCardPageWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"
#include "common/ui/ImageResources.h"
#include "sdcard/ui/LoggerChartView.h"

namespace mzt::ui {

namespace {

QColor Rgb(uint32_t colour) {
    return common::ToQColor(colour);
}

// Plain text, so that device texts containing markup characters are shown as they are.
QLabel* Plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Skips setText when the text is unchanged; draw calls this for every label on every new revision.
void SetText(QLabel* label, const std::string& text) {
    const QString t = common::DeviceToQString(text);
    if (label->text() != t) {
        label->setText(t);
    }
}

// Sets all three text roles so that the one call colours labels, buttons and check boxes alike.
void SetTextColour(QWidget* w, uint32_t colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Rgb(colour));
    p.setColor(QPalette::ButtonText, Rgb(colour));
    p.setColor(QPalette::Text, Rgb(colour));
    w->setPalette(p);
}

// Object names indexed by HexField, so this order must follow that enum.
const char* const kFieldNames[sdcard::kHexFieldCount] = {
    "ED_SdcBlock0",     "ED_SdcBlock1", "ED_SdcdDateCode0", "ED_SdcdTimeCode0",  "ED_SdcdDateCode1",
    "ED_SdcdTimeCode1", "ED_SdcdBlk0",  "ED_SdcdBlk1",      "ED_SdcdCustomBlock"};

}  // namespace

CardDiagram::CardDiagram(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("IMG_SdcdPartitions"));
    setFixedSize(120, 120);
}

void CardDiagram::setCard(uint32_t blockCount, const std::array<uint32_t, 3>& blocks) {
    // Repaints only when the card size or a partition size changed.
    if (blockCount != blockCount_ || blocks != blocks_) {
        blockCount_ = blockCount;
        blocks_ = blocks;
        update();
    }
}

void CardDiagram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QRectF circle = QRectF(rect()).adjusted(5, 5, -5, -5);
    p.setPen(QPen(QColor(128, 128, 128), 1));
    p.setBrush(QColor(224, 224, 224));
    p.drawEllipse(circle);
    const uint64_t sum = uint64_t{blocks_[0]} + blocks_[1] + blocks_[2];
    // Draws only the grey disc while the card size is unknown or the partitions add up to more
    // than the card.
    if (blockCount_ == 0 || sum > blockCount_) {
        return;
    }
    // Sectors from 12 o'clock on, clockwise, each after the one before.
    double start = 90.0;
    // Qt measures angles in sixteenths of a degree, counterclockwise, from 3 o'clock. A start of
    // 90 is 12 o'clock, and a negative span runs clockwise. With 1000 blocks and 250 in the first
    // partition, that sector runs from 90° to 0°, from 12 to 3 o'clock.
    for (int n = 0; n < 3; ++n) {
        const double span = 360.0 * blocks_[n] / blockCount_;
        p.setPen(QPen(Rgb(sdcard::PartitionTextColour(n)), 2));
        p.setBrush(Rgb(sdcard::PartitionPanelColour(n)));
        p.drawPie(circle, static_cast<int>(start * 16), static_cast<int>(-span * 16));
        start -= span;
    }
}

QPushButton* SdCardPageWidget::addButton(QWidget* parent, const char* name, const char* text,
                                         std::function<void(sdcard::SdCardPageModel&)> action) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // The action is posted as it stands. The click runs nothing on the GUI thread besides the
    // post.
    connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] { post_(action); });
    operations_.push_back(b);
    return b;
}

void SdCardPageWidget::setBusy(bool busy) {
    for (QPushButton* b : operations_) {
        // Changes only buttons whose state differs from the one wanted.
        if (b->isEnabled() == busy) {
            b->setEnabled(!busy);
        }
    }
}

QPushButton* SdCardPageWidget::button(const char* objectName) const {
    // Searches all children by object name; returns nullptr when no button has that name.
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

SdCardPageWidget::SdCardPageWidget(Post post, ViewSource views, ChooseFile chooseFile,
                                   QWidget* parent)
    : QWidget(parent),
      post_(std::move(post)),
      views_(std::move(views)),
      chooseFile_(std::move(chooseFile)) {
    using Model = sdcard::SdCardPageModel;
    // Top to bottom: the operation panel, then the card box beside a right column, then the logger
    // panel, which takes the spare height.
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(buildOperationPanel());
    auto* top = new QHBoxLayout();
    outer->addLayout(top);
    outer->addWidget(buildLoggerPanel(), 1);

    // ---- the card ----
    auto* card = new QGroupBox(QStringLiteral("SD card"), this);
    auto* cardLayout = new QVBoxLayout(card);
    logo_ = new QLabel(card);
    logo_->setObjectName(QStringLiteral("IMG_SdcdLogo"));
    logo_->setFixedSize(120, 60);
    logo_->setAlignment(Qt::AlignCenter);
    // A white background behind the logo, whose key-colour pixels draw makes transparent.
    logo_->setAutoFillBackground(true);
    QPalette white = logo_->palette();
    white.setColor(QPalette::Window, Qt::white);
    logo_->setPalette(white);
    cardLayout->addWidget(logo_, 0, Qt::AlignHCenter);
    diagram_ = new CardDiagram(card);
    cardLayout->addWidget(diagram_, 0, Qt::AlignHCenter);
    status_ = Plain({}, card);
    status_->setObjectName(QStringLiteral("LB_SdcdStatus"));
    capacity_ = Plain({}, card);
    capacity_->setObjectName(QStringLiteral("LB_SdcdCapacity"));
    auto* statusRow = new QHBoxLayout();
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    statusRow->addWidget(capacity_);
    cardLayout->addLayout(statusRow);
    diag_ = Plain({}, card);
    diag_->setObjectName(QStringLiteral("LB_SDCardStatusInfo"));
    cardLayout->addWidget(diag_);
    auto* loggerRow = new QHBoxLayout();
    loggerRow->addWidget(Plain(QStringLiteral("Logger:"), card));
    loggerLamp_ = Plain(QStringLiteral("OFF"), card);
    loggerLamp_->setObjectName(QStringLiteral("LB_DLogRun"));
    loggerRow->addWidget(loggerLamp_);
    overflow_ = Plain(QStringLiteral("Ovl"), card);
    overflow_->setObjectName(QStringLiteral("LB_DLogCacheOverflow"));
    overflow_->setVisible(false);
    // A click on the lamp's text runs or stops the logger, on "Ovl" resets
    // the cache; "Ovl" lights up under the mouse.
    loggerLamp_->installEventFilter(this);
    overflow_->installEventFilter(this);
    loggerRow->addWidget(overflow_);
    loggerRow->addStretch(1);
    cardLayout->addLayout(loggerRow);
    // Member function pointers convert to the std::function<void(Model&)> that addButton posts.
    cardLayout->addWidget(addButton(card, "BTN_SdcdFormat", "Format", &Model::Format));
    cardLayout->addWidget(addButton(card, "BTN_SdcdAdaptSN", "Adapt S/N", &Model::Adapt));
    cardLayout->addWidget(
        addButton(card, "BTN_SdcdCheckFormat", "Check format", &Model::CheckFormat));
    cardLayout->addWidget(
        addButton(card, "BTN_SdcdELogCheckPointCharlie", "Checkpoint", &Model::Checkpoint));
    cardLayout->addStretch(1);
    top->addWidget(card);

    auto* right = new QVBoxLayout();
    top->addLayout(right, 1);

    // ---- partitions and dump ranges ----
    auto* parts = new QGroupBox(QStringLiteral("Partitions"), this);
    auto* grid = new QGridLayout(parts);
    const char* const rangeNames[] = {"LB_SdcdDumpELog", "LB_SdcdDumpDLogA", "LB_SdcdDumpDLogB"};
    const char* const boxNames[] = {"CBX_SdcdDumpCust", "CBX_SdcdDumpELog", "CBX_SdcdDumpDLogA",
                                    "CBX_SdcdDumpDLogB"};
    const char* const levelNames[] = {"LB_SdcdLevelE", "LB_SdcdLevelA", "LB_SdcdLevelB"};
    // Rows 0 to 2 are the partitions in the order PartitionButton, PartitionLabel and the colour
    // helpers use.
    for (int n = 0; n < 3; ++n) {
        const std::string_view button = sdcard::PartitionButton(n);
        // The select button shows only the first character of the partition's button text.
        auto* speed = new QPushButton(QString::fromLatin1(button.data(), 1), parts);
        speed->setObjectName(QStringLiteral("SB_Sdcd") + QString::fromLatin1(button.data(), 1));
        speed->setCheckable(true);
        speed->setFixedWidth(28);
        SetTextColour(speed, sdcard::PartitionTextColour(n));
        connect(speed, &QPushButton::clicked, this,
                [this, n] { post_([n](Model& m) { m.SelectPartition(n); }); });
        speed_[n] = speed;
        grid->addWidget(speed, n, 0);
        const std::string_view label = sdcard::PartitionLabel(n);
        auto* shortLabel =
            Plain(QString::fromLatin1(label.data(), static_cast<int>(label.size())), parts);
        SetTextColour(shortLabel, sdcard::PartitionTextColour(n));
        grid->addWidget(shortLabel, n, 1);
        bars_[n] = new QProgressBar(parts);
        // Levels are tenths of a percent, 0 to 1000, as in PartitionView.
        bars_[n]->setRange(0, 1000);
        bars_[n]->setTextVisible(false);
        bars_[n]->setMinimumWidth(120);
        QPalette bp = bars_[n]->palette();
        bp.setColor(QPalette::Highlight, Rgb(sdcard::PartitionPanelColour(n)));
        bars_[n]->setPalette(bp);
        grid->addWidget(bars_[n], n, 2);
        percents_[n] = Plain({}, parts);
        percents_[n]->setMinimumWidth(48);
        grid->addWidget(percents_[n], n, 3);
        levels_[n] = Plain({}, parts);
        levels_[n]->setObjectName(QString::fromLatin1(levelNames[n]));
        grid->addWidget(levels_[n], n, 4);
        auto* box = new QCheckBox(QStringLiteral("Dump"), parts);
        // A partition's dump box sits at index n + 1, because index 0 (kDumpCust) is the custom
        // range.
        box->setObjectName(QString::fromLatin1(boxNames[n + 1]));
        SetTextColour(box, sdcard::PartitionTextColour(n));
        dumpBoxes_[n + 1] = box;
        grid->addWidget(box, n, 5);
        ranges_[n] = Plain({}, parts);
        ranges_[n]->setObjectName(QString::fromLatin1(rangeNames[n]));
        grid->addWidget(ranges_[n], n, 6);
    }
    auto* cust = new QCheckBox(QStringLiteral("Dump"), parts);
    cust->setObjectName(QString::fromLatin1(boxNames[0]));
    SetTextColour(cust, sdcard::kCustomTextColour);
    dumpBoxes_[0] = cust;
    auto* custLabel = Plain(QStringLiteral("CUST"), parts);
    SetTextColour(custLabel, sdcard::kCustomTextColour);
    grid->addWidget(custLabel, 3, 1);
    grid->addWidget(cust, 3, 5);
    ranges_[3] = Plain({}, parts);
    ranges_[3]->setObjectName(QStringLiteral("LB_SdcdDumpCust"));
    grid->addWidget(ranges_[3], 3, 6);
    // Each box posts its DumpRangeBox index together with its new state.
    for (int box = 0; box < sdcard::kDumpBoxCount; ++box) {
        connect(dumpBoxes_[box], &QCheckBox::clicked, this,
                [this, box](bool on) { post_([box, on](Model& m) { m.SetDumpBox(box, on); }); });
    }
    sigIdxA_ = Plain({}, parts);
    sigIdxA_->setObjectName(QStringLiteral("LB_SdcdSigIdxA"));
    sigIdxB_ = Plain({}, parts);
    sigIdxB_->setObjectName(QStringLiteral("LB_SdcdSigIdxB"));
    // The signal index labels sit on the rows of partitions 1 and 2.
    grid->addWidget(sigIdxA_, 1, 7);
    grid->addWidget(sigIdxB_, 2, 7);
    right->addWidget(parts);

    // ---- the block range of the selected partition ----
    selectionPanel_ = new QGroupBox(QStringLiteral("Read-out range"), this);
    selectionPanel_->setObjectName(QStringLiteral("PNL_SdcdDownLoad"));
    selectionPanel_->setAutoFillBackground(true);
    auto* rg = new QGridLayout(selectionPanel_);
    for (int f = 0; f < sdcard::kHexFieldCount; ++f) {
        auto* edit = new QLineEdit(selectionPanel_);
        edit->setObjectName(QString::fromLatin1(kFieldNames[f]));
        // The date and time fields are narrower than the block fields.
        edit->setMaximumWidth(f >= sdcard::kFieldDate0 && f <= sdcard::kFieldTime1 ? 70 : 90);
        edit->installEventFilter(this);
        // textEdited fires only on the user's typing, not on setText from draw. Invalid text turns
        // the field red at once, and every keystroke is posted; Enter is handled in eventFilter.
        connect(edit, &QLineEdit::textEdited, this, [this, f, edit](const QString& text) {
            QPalette p = edit->palette();
            p.setColor(QPalette::Base, sdcard::HexFieldValid(text.toStdString())
                                           ? palette().color(QPalette::Base)
                                           : QColor(255, 0, 0));
            edit->setPalette(p);
            const std::string typed = common::QStringToDevice(text);
            post_([f, typed](Model& m) { m.FieldTyped(f, typed); });
        });
        fields_[f] = edit;
    }
    // Each row holds a block field, a date code, a time code, its Search button and a step button.
    rg->addWidget(Plain(QStringLiteral("First block"), selectionPanel_), 0, 0);
    rg->addWidget(fields_[sdcard::kFieldBlock0], 0, 1);
    rg->addWidget(fields_[sdcard::kFieldDate0], 0, 2);
    rg->addWidget(fields_[sdcard::kFieldTime0], 0, 3);
    rg->addWidget(
        addButton(selectionPanel_, "BTN_SdcFind0", ">> Search >>", [](Model& m) { m.Search(0); }),
        0, 4);
    rg->addWidget(addButton(selectionPanel_, "BTN_SdcdBlksMinus", "-1000", &Model::MinusThousand),
                  0, 5);
    rg->addWidget(Plain(QStringLiteral("Last block"), selectionPanel_), 1, 0);
    rg->addWidget(fields_[sdcard::kFieldBlock1], 1, 1);
    rg->addWidget(fields_[sdcard::kFieldDate1], 1, 2);
    rg->addWidget(fields_[sdcard::kFieldTime1], 1, 3);
    rg->addWidget(
        addButton(selectionPanel_, "BTN_SdcFind1", ">> Search >>", [](Model& m) { m.Search(1); }),
        1, 4);
    rg->addWidget(addButton(selectionPanel_, "BTN_SdcdBlksPlus", "+1000", &Model::PlusThousand), 1,
                  5);
    auto* actions = new QHBoxLayout();
    actions->addWidget(
        addButton(selectionPanel_, "BTN_SdcdComplete", "Complete", &Model::Complete));
    actions->addWidget(
        addButton(selectionPanel_, "BTN_SdcdCurrent", "Selection", &Model::Selection));
    actions->addWidget(addButton(selectionPanel_, "BTN_SdcdClearPartition", "Clear partition",
                                 &Model::ClearPartition));
    actions->addStretch(1);
    rg->addLayout(actions, 2, 0, 1, 6);
    auto* opts = new QHBoxLayout();
    const char* const optionNames[] = {"CBX_SdcdDebug", "CBX_SdcdNoJunk", "CBX_SdcdDecimal"};
    const char* const optionTexts[] = {"Debug", "No junk", "Decimal"};
    for (int i = 0; i < 3; ++i) {
        options_[i] = new QCheckBox(QString::fromLatin1(optionTexts[i]), selectionPanel_);
        options_[i]->setObjectName(QString::fromLatin1(optionNames[i]));
        connect(options_[i], &QCheckBox::clicked, this,
                [this, i](bool on) { post_([i, on](Model& m) { m.SetOption(i, on); }); });
        opts->addWidget(options_[i]);
    }
    opts->addStretch(1);
    opts->addWidget(addButton(selectionPanel_, "BTN_SdcdDownload", "Download", &Model::Download));
    // The chart of the last logger read-out, beside its text file.
    chartButton_ = new QPushButton(QStringLiteral("Chart"), selectionPanel_);
    chartButton_->setObjectName(QStringLiteral("BTN_DLogChart"));
    chartButton_->setEnabled(false);
    connect(chartButton_, &QPushButton::clicked, this, [this] {
        // The chart is a window of its own that is deleted when closed; it is deleted at once when
        // the file cannot be opened.
        auto* chart = new LoggerChartView();
        chart->setAttribute(Qt::WA_DeleteOnClose);
        if (!chart->openFile(chartFile_)) {
            delete chart;
            return;
        }
        chart->show();
    });
    opts->addWidget(chartButton_);
    rg->addLayout(opts, 3, 0, 1, 6);
    right->addWidget(selectionPanel_);

    // ---- memory dump and block access ----
    auto* dump = new QGroupBox(QStringLiteral("Memory"), this);
    auto* dg = new QGridLayout(dump);
    dg->addWidget(Plain(QStringLiteral("Custom range"), dump), 0, 0);
    dg->addWidget(fields_[sdcard::kFieldCust0], 0, 1);
    dg->addWidget(fields_[sdcard::kFieldCust1], 0, 2);
    auto* dumpButton = addButton(dump, "BTN_SdcdDump", "Dump memory", &Model::Dump);
    dumpButton->setToolTip(QStringLiteral("KESTRANE--->PC"));
    dg->addWidget(dumpButton, 0, 3);
    // Not made by addButton, because a file must be chosen on the GUI thread before anything is
    // posted.
    auto* suck = new QPushButton(QStringLiteral("Suck memory"), dump);
    suck->setObjectName(QStringLiteral("BTN_SdcdSuck"));
    suck->setToolTip(QStringLiteral("PC--->KESTRANE"));
    connect(suck, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile_ ? chooseFile_() : QString();
        if (path.isEmpty()) {
            // A cancelled choice still posts an action that does nothing.
            post_([](Model&) {});
            return;
        }
        const std::string file = path.toLocal8Bit().toStdString();
        post_([file](Model& m) { m.WriteBackFile(file); });
    });
    // Added by hand so that setBusy covers it like the other card operations.
    operations_.push_back(suck);
    dg->addWidget(suck, 0, 4);
    dg->addWidget(Plain(QStringLiteral("Block"), dump), 1, 0);
    dg->addWidget(fields_[sdcard::kFieldCustomBlock], 1, 1);
    // READ and WRITE work on the block in kFieldCustomBlock.
    dg->addWidget(addButton(dump, "BTN_SdcdReadBlock", "READ", &Model::ReadBlock), 1, 3);
    dg->addWidget(addButton(dump, "BTN_SdcdWriteBlock", "WRITE", &Model::WriteBlock), 1, 4);
    lastFile_ = Plain({}, dump);
    lastFile_->setObjectName(QStringLiteral("LB_SdcdLastFile"));
    lastFile_->setWordWrap(true);
    dg->addWidget(lastFile_, 2, 0, 1, 5);

    right->addWidget(dump);
    right->addStretch(1);
}

QWidget* SdCardPageWidget::buildOperationPanel() {
    // The panel stays hidden until drawOperation shows a running or ended operation.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PNL_SdcdOperation"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    auto* row = new QHBoxLayout();
    opName_ = Plain({}, panel);
    opName_->setObjectName(QStringLiteral("LB_SdcdOperation"));
    QFont bold = opName_->font();
    bold.setBold(true);
    opName_->setFont(bold);
    row->addWidget(opName_);
    opBar_ = new QProgressBar(panel);
    opBar_->setObjectName(QStringLiteral("PB_SdcdOperation"));
    opBar_->setTextVisible(true);
    row->addWidget(opBar_, 1);
    opCount_ = Plain({}, panel);
    opCount_->setObjectName(QStringLiteral("LB_SdcdOperationCount"));
    row->addWidget(opCount_);
    opTimeLeft_ = Plain({}, panel);
    opTimeLeft_->setObjectName(QStringLiteral("LB_SdcdOperationTimeLeft"));
    row->addWidget(opTimeLeft_);
    opCancel_ = new QPushButton(QStringLiteral("Cancel"), panel);
    opCancel_->setObjectName(QStringLiteral("BTN_SdcdCancel"));
    // Cancel shows its effect at once, before the model answers. cancel_ is called directly on the
    // GUI thread rather than posted. drawOperation keeps "Cancelling..." while the button stays
    // disabled.
    connect(opCancel_, &QPushButton::clicked, this, [this] {
        opCancel_->setEnabled(false);
        opCount_->setText(QStringLiteral("Cancelling..."));
        if (cancel_) {
            cancel_();
        }
    });
    row->addWidget(opCancel_);
    layout->addLayout(row);
    auto* end = new QHBoxLayout();
    opMessage_ = Plain({}, panel);
    opMessage_->setObjectName(QStringLiteral("LB_SdcdOperationMessage"));
    opMessage_->setWordWrap(true);
    opMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    end->addWidget(opMessage_, 1);
    opFile_ = new QPushButton(QStringLiteral("Show in folder"), panel);
    opFile_->setObjectName(QStringLiteral("BTN_SdcdShowFile"));
    connect(opFile_, &QPushButton::clicked, this, [this] { openFolderOf(opFilePath_); });
    end->addWidget(opFile_);
    layout->addLayout(end);
    opPanel_ = panel;
    panel->setVisible(false);
    return panel;
}

void SdCardPageWidget::openFolderOf(const QString& file) {
    // An empty path does nothing. An openFolder_ hook, when set, takes the place of the desktop
    // service.
    if (file.isEmpty()) {
        return;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (openFolder_) {
        openFolder_(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void SdCardPageWidget::showEndNotice(const sdcard::CardOperationView& op) {
    // Only one end notice is open at a time; the earlier one closes and deletes itself.
    if (endNotice_) {
        endNotice_->close();
    }
    // A failed end warns; a cancelled one only informs.
    auto* box = new QMessageBox(
        op.outcome == sdcard::CardOperationView::kFailed ? QMessageBox::Warning
                                                         : QMessageBox::Information,
        QStringLiteral("SD card"), common::DeviceToQString(op.message), QMessageBox::Ok, window());
    box->setObjectName(QStringLiteral("MSG_SdcdOperationEnd"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (!op.file.empty()) {
        const QString file = QString::fromLocal8Bit(op.file.c_str());
        QPushButton* show =
            box->addButton(QStringLiteral("Show in folder"), QMessageBox::ActionRole);
        show->setObjectName(QStringLiteral("BTN_SdcdNoticeShowFile"));
        connect(show, &QPushButton::clicked, this, [this, file] { openFolderOf(file); });
    }
    endNotice_ = box;
    box->show();
}

void SdCardPageWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The window left the page just after an operation ended badly (as it
    // does when the link is lost): the end must not go unseen.
    constexpr qint64 kJustEndedMs = 5000;
    // Shows the deferred notice only when the page is left within 5 s of the end. It is dropped in
    // every case, so a later hide shows nothing.
    if (pendingNotice_ && pendingSince_.isValid() && pendingSince_.elapsed() < kJustEndedMs) {
        showEndNotice(*pendingNotice_);
    }
    pendingNotice_.reset();
}

void SdCardPageWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar takes at least a third of the window, whatever the labels.
    opBar_->setMinimumWidth(std::max(200, window()->width() / 3));
}

void SdCardPageWidget::drawOperation(const sdcard::CardOperationView& op) {
    // The panel shows while running and after any outcome, and hides only while no operation has
    // run or ended (kNone and not running).
    const bool shown = op.running || op.outcome != sdcard::CardOperationView::kNone;
    if (opPanel_->isVisible() != shown) {
        opPanel_->setVisible(shown);
    }
    if (!shown) {
        return;
    }
    opName_->setText(QString::fromStdString(op.name));
    // QProgressBar takes int, so counts above INT32_MAX are clamped and negative totals count as
    // 0.
    const int total = static_cast<int>(std::min<int64_t>(op.total, INT32_MAX));
    const int done = static_cast<int>(std::min<int64_t>(op.done, INT32_MAX));
    if (opBar_->maximum() != std::max(total, 0)) {
        // A range of 0..0 shows a busy bar with no count.
        opBar_->setRange(0, std::max(total, 0));  // 0..0: busy without a count
    }
    opBar_->setValue(std::min(done, std::max(total, 0)));
    opBar_->setMinimumWidth(std::max(200, window()->width() / 3));
    QPalette p = opPanel_->palette();
    if (op.running) {
        // A pending cancel keeps its "Cancelling..." text as long as the Cancel button stays
        // disabled.
        if (!opCount_->text().startsWith(QStringLiteral("Cancelling")) || opCancel_->isEnabled()) {
            opCount_->setText(total > 0 ? QStringLiteral("%1 of %2").arg(done).arg(total)
                                        : QString());
        }
        opTimeLeft_->setText(op.timeLeft.empty() ? QString()
                                                 : QStringLiteral("%1 left").arg(
                                                       QString::fromStdString(op.timeLeft)));
        // `ends` counts finished operations, so a count that differs from the one drawn last time
        // means a newer run.
        if (opDrawnEnds_ != op.ends) {
            // A new operation: Cancel is offered again.
            opDrawnEnds_ = op.ends;
            opCancel_->setEnabled(true);
            pendingNotice_.reset();
        }
        opCancel_->setVisible(true);
        opMessage_->clear();
        opMessage_->setVisible(false);
        opFile_->setVisible(false);
        p.setColor(QPalette::Window, palette().color(QPalette::Window));
    } else {
        // After the end the last count stays visible and the time left is cleared.
        opCount_->setText(total > 0 ? QStringLiteral("%1 of %2").arg(done).arg(total) : QString());
        opTimeLeft_->clear();
        opCancel_->setVisible(false);
        // Local file names and fixed texts; device texts stay plain text.
        opMessage_->setText(common::DeviceToQString(op.message));
        opMessage_->setVisible(true);
        opFilePath_ = QString::fromLocal8Bit(op.file.c_str());
        opFile_->setVisible(!op.file.empty());
        // Each end is handled once, keyed by its `ends` count; completed ends get no notice.
        if (op.ends != opNoticedEnds_) {
            opNoticedEnds_ = op.ends;
            // Not seen on the page (the window shows another page after a
            // lost link): said in a notice that does not wait.
            if (op.outcome != sdcard::CardOperationView::kCompleted) {
                // On the visible page the end is marked and left for hideEvent; off the page it is
                // shown at once.
                if (isVisible()) {
                    pendingNotice_ = op;
                    pendingSince_.start();
                } else {
                    showEndNotice(op);
                }
            }
        }
        opFile_->setToolTip(opFilePath_);
        // Green when completed, amber when cancelled, and red for a failure or any other outcome.
        p.setColor(QPalette::Window,
                   op.outcome == sdcard::CardOperationView::kCompleted   ? QColor(208, 240, 208)
                   : op.outcome == sdcard::CardOperationView::kCancelled ? QColor(255, 232, 176)
                                                                         : QColor(255, 200, 200));
    }
    opPanel_->setPalette(p);
}

bool SdCardPageWidget::eventFilter(QObject* watched, QEvent* event) {
    // Releases on the lamp or on "Ovl" act as clicks and are consumed.
    if ((watched == loggerLamp_ || watched == overflow_) &&
        event->type() == QEvent::MouseButtonRelease) {
        if (watched == loggerLamp_) {
            post_([](sdcard::SdCardPageModel& m) { m.LoggerToggleRun(); });
        } else {
            post_([](sdcard::SdCardPageModel& m) { m.LoggerResetCache(); });
        }
        return true;
    }
    if (watched == overflow_ &&
        (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        // "Ovl" turns red under the mouse and black again when the mouse leaves.
        SetTextColour(overflow_, event->type() == QEvent::Enter ? 0xFF0000 : 0x000000);
    }
    // Enter in a hex field rewrites the field at once with HexFieldEntered (8 hex digits, or 6 for
    // date and time codes) and resets its palette to clear any red. The raw text, not the
    // rewritten one, is posted to FieldEntered.
    if (event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
         static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
        for (int f = 0; f < sdcard::kHexFieldCount; ++f) {
            if (watched == fields_[f]) {
                const std::string text = common::QStringToDevice(fields_[f]->text());
                const QString entered = QString::fromStdString(sdcard::HexFieldEntered(f, text));
                fields_[f]->setText(entered);
                fields_[f]->setPalette(palette());
                post_([f, text](sdcard::SdCardPageModel& m) { m.FieldEntered(f, text); });
                return true;  // Enter is consumed
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* SdCardPageWidget::buildLoggerPanel() {
    using Model = sdcard::SdCardPageModel;
    // A yellow panel set apart from the rest of the page.
    auto* panel = new QGroupBox(QStringLiteral("Data logger"), this);
    panel->setObjectName(QStringLiteral("PN_DLogConfig"));
    panel->setAutoFillBackground(true);
    QPalette yellow = panel->palette();
    yellow.setColor(QPalette::Window, QColor(255, 204, 0));
    panel->setPalette(yellow);
    auto* layout = new QHBoxLayout(panel);

    loggerGrid_ = new QTableWidget(0, sdcard::kLoggerColumns, panel);
    loggerGrid_->setObjectName(QStringLiteral("SGD_DLogConfig"));
    loggerGrid_->verticalHeader()->hide();
    loggerGrid_->verticalHeader()->setDefaultSectionSize(18);
    loggerGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    loggerGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    loggerGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList titles;
    const QFontMetrics fm(loggerGrid_->font());
    // Widths made for a small font grow with the font in use.
    const double scale =
        std::max(1.0, (fm.horizontalAdvance(QStringLiteral("DDDDDDDD")) + 8) / 60.0);
    int width = 0;
    for (int c = 0; c < sdcard::kLoggerColumns; ++c) {
        const sdcard::LoggerColumn& col = sdcard::kLoggerGridColumns[static_cast<size_t>(c)];
        titles << QString::fromLatin1(col.title);
        const int w = static_cast<int>(col.width * scale + 0.5);
        loggerGrid_->setColumnWidth(c, w);
        width += w;
    }
    loggerGrid_->setHorizontalHeaderLabels(titles);
    // The minimum width lets every column show without horizontal scrolling.
    loggerGrid_->setMinimumWidth(width + 24);
    // A press posts LoggerPress with false; a double click posts it with true, which also toggles
    // the row's mark.
    connect(loggerGrid_, &QTableWidget::cellPressed, this,
            [this](int row, int) { post_([row](Model& m) { m.LoggerPress(row, false); }); });
    connect(loggerGrid_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { post_([row](Model& m) { m.LoggerPress(row, true); }); });
    layout->addWidget(loggerGrid_, 1);

    auto* side = new QGridLayout();
    int r = 0;
    sourcesCaption_ = Plain({}, panel);
    sourcesCaption_->setObjectName(QStringLiteral("ST_DLogSignalSource"));
    side->addWidget(sourcesCaption_, r++, 0, 1, 4);
    signalChooser_ = new QComboBox(panel);
    signalChooser_->setObjectName(QStringLiteral("CBX_DLogSignalSource"));
    signalChooser_->setMinimumContentsLength(30);
    signalChooser_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated fires only on the user's choice, so setCurrentIndex in drawLogger posts nothing
    // back.
    connect(signalChooser_, &QComboBox::activated, this,
            [this](int item) { post_([item](Model& m) { m.LoggerChooseSignal(item); }); });
    side->addWidget(signalChooser_, r++, 0, 1, 4);
    want16_ = new QCheckBox(QStringLiteral("16"), panel);
    want16_->setObjectName(QStringLiteral("CBX_DLogFilter16"));
    want32_ = new QCheckBox(QStringLiteral("32"), panel);
    want32_->setObjectName(QStringLiteral("CBX_DLogFilter32"));
    // Either box posts both states together, so the model always gets the complete width filter.
    for (QCheckBox* box : {want16_, want32_}) {
        connect(box, &QCheckBox::clicked, this, [this] {
            const bool w16 = want16_->isChecked();
            const bool w32 = want32_->isChecked();
            post_([w16, w32](Model& m) { m.LoggerWidths(w16, w32); });
        });
    }
    search_ = new QLineEdit(panel);
    search_->setObjectName(QStringLiteral("ED_DLogSearchMask"));
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The clear button is enabled only while there is search text.
        clearSearch_->setEnabled(!text.isEmpty());
        const std::string t = common::QStringToDevice(text);
        post_([t](Model& m) { m.LoggerSearch(t); });
    });
    clearSearch_ = new QPushButton(QStringLiteral("X"), panel);
    clearSearch_->setObjectName(QStringLiteral("BTN_DLogClearSearchMask"));
    clearSearch_->setEnabled(false);
    clearSearch_->setFixedWidth(28);
    // Clearing posts an empty search, as typing the text away would.
    connect(clearSearch_, &QPushButton::clicked, this, [this] {
        search_->clear();
        clearSearch_->setEnabled(false);
        post_([](Model& m) { m.LoggerSearch(""); });
    });
    side->addWidget(want16_, r, 0);
    side->addWidget(want32_, r, 1);
    side->addWidget(search_, r, 2);
    side->addWidget(clearSearch_, r++, 3);
    eventChooser_ = new QComboBox(panel);
    eventChooser_->setObjectName(QStringLiteral("CBX_DLogEvent"));
    connect(eventChooser_, &QComboBox::activated, this,
            [this](int item) { post_([item](Model& m) { m.LoggerChooseEvent(item); }); });
    diffBox_ = new QCheckBox(QStringLiteral("Diff"), panel);
    diffBox_->setObjectName(QStringLiteral("CBX_DLogDiff"));
    connect(diffBox_, &QCheckBox::clicked, this,
            [this](bool on) { post_([on](Model& m) { m.LoggerSetDiff(on); }); });
    trackChooser_ = new QComboBox(panel);
    trackChooser_->setObjectName(QStringLiteral("CBX_DLogTrack"));
    trackChooser_->addItems({QStringLiteral("A"), QStringLiteral("B")});
    connect(trackChooser_, &QComboBox::activated, this,
            [this](int item) { post_([item](Model& m) { m.LoggerSetTrack(item); }); });
    side->addWidget(eventChooser_, r, 0, 1, 2);
    side->addWidget(diffBox_, r, 2);
    side->addWidget(trackChooser_, r++, 3);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(
        addButton(panel, "BTN_DLogFlushCache", "Flush cache", &Model::LoggerFlushCache));
    buttons->addWidget(addButton(panel, "BTN_DLogClearConfig", "CLEAR", &Model::LoggerClearConfig));
    buttons->addWidget(addButton(panel, "BTN_DLogSaveConfig", "SAVE", &Model::LoggerSave));
    auto* load = new QPushButton(QStringLiteral("LOAD"), panel);
    load->setObjectName(QStringLiteral("BTN_DLogLoadConfig"));
    // LOAD asks for the file through chooseConfigFile_ and posts nothing when no file is chosen.
    // It is not in operations_, and LoggerLoad's result is not used here.
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = chooseConfigFile_ ? chooseConfigFile_() : QString();
        if (path.isEmpty()) {
            return;
        }
        const std::string p = path.toLocal8Bit().toStdString();
        post_([p](Model& m) { m.LoggerLoad(p); });
    });
    buttons->addWidget(load);
    side->addLayout(buttons, r++, 0, 1, 4);
    configFile_ = Plain({}, panel);
    configFile_->setObjectName(QStringLiteral("LB_DLogConfigFile"));
    configFile_->setWordWrap(true);
    side->addWidget(configFile_, r++, 0, 1, 4);
    side->setRowStretch(r, 1);
    layout->addLayout(side);
    return panel;
}

void SdCardPageWidget::drawLogger(const sdcard::LoggerPanelView& l) {
    {
        // Signals are blocked while cells and the selection are set, so drawing never posts
        // presses back. Cells are created when missing and rewritten only when their text changed.
        const QSignalBlocker block(loggerGrid_);
        const int rows = static_cast<int>(l.rows.size());
        if (loggerGrid_->rowCount() != rows) {
            loggerGrid_->setRowCount(rows);
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < sdcard::kLoggerColumns; ++c) {
                const QString text =
                    common::DeviceToQString(l.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
                QTableWidgetItem* item = loggerGrid_->item(r, c);
                if (item == nullptr) {
                    loggerGrid_->setItem(r, c, new QTableWidgetItem(text));
                } else if (item->text() != text) {
                    item->setText(text);
                }
            }
        }
        // Selects the model's row through column 1; a row outside the table clears the selection.
        if (l.selectedRow >= 0 && l.selectedRow < rows) {
            if (loggerGrid_->currentRow() != l.selectedRow) {
                loggerGrid_->setCurrentCell(l.selectedRow, 1);
            }
        } else {
            loggerGrid_->clearSelection();
        }
    }
    // A chooser's items are rebuilt only when its list differs from the copy last shown, which
    // keeps the user's open list steady between revisions.
    const auto fill = [](QComboBox* box, std::vector<std::string>& shown,
                         const std::vector<std::string>& texts) {
        if (shown != texts) {
            shown = texts;
            const QSignalBlocker block(box);
            box->clear();
            for (const std::string& t : texts) {
                box->addItem(common::DeviceToQString(t));
            }
        }
    };
    fill(signalChooser_, shownSignals_, l.signalTexts);
    fill(eventChooser_, shownEvents_, l.eventTexts);
    {
        // The choosers and boxes follow the model on every draw, with signals blocked so that no
        // toggled or clicked handler posts back.
        const QSignalBlocker b1(signalChooser_);
        const QSignalBlocker b2(eventChooser_);
        const QSignalBlocker b3(trackChooser_);
        const QSignalBlocker b4(diffBox_);
        const QSignalBlocker b5(want16_);
        const QSignalBlocker b6(want32_);
        signalChooser_->setCurrentIndex(l.signalItem);
        eventChooser_->setCurrentIndex(l.eventItem);
        trackChooser_->setCurrentIndex(l.track);
        diffBox_->setChecked(l.diff);
        want16_->setChecked(l.want16);
        want32_->setChecked(l.want32);
    }
    const QString search = common::DeviceToQString(l.search);
    // The search text is not overwritten while the user is typing in it.
    if (search_->text() != search && !search_->hasFocus()) {
        const QSignalBlocker block(search_);
        search_->setText(search);
    }
    clearSearch_->setEnabled(!search_->text().isEmpty());
    SetText(sourcesCaption_, l.sourcesCaption);
    SetText(configFile_, l.lastConfigFile);
}

void SdCardPageWidget::sync() {
    // Without a view source there is nothing to draw.
    if (views_) {
        draw(views_());
    }
}

void SdCardPageWidget::draw(const sdcard::SdCardView& v) {
    // An unchanged revision skips the whole draw, so every change in the model must bump the
    // revision.
    if (v.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = v.revision;
    drawOperation(v.operation);
    SetText(status_, v.status);
    SetText(capacity_, v.capacity);
    SetText(diag_, v.diag);
    overflow_->setVisible(v.cacheOverflow);
    // The lamp is empty until the logger state is known. It is green while running and blue
    // otherwise.
    SetText(loggerLamp_, v.loggerKnown ? (v.loggerRunning ? "ON" : "OFF") : "");
    SetTextColour(loggerLamp_, v.loggerRunning ? 0x00FF00 : 0x0000FF);
    const QString logo = QString::fromStdString(v.logo);
    // The picture is loaded and keyed only when the logo name changes; an empty name or a failed
    // load clears the logo.
    if (logo != logoName_) {
        logoName_ = logo;
        QImage picture;
        if (!logo.isEmpty() && common::LoadImageResource(logo, picture)) {
            // The top left pixel is the transparent colour.
            const QColor key = picture.pixelColor(0, 0);
            QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < argb.height(); ++y) {
                for (int x = 0; x < argb.width(); ++x) {
                    if (argb.pixelColor(x, y) == key) {
                        argb.setPixelColor(x, y, Qt::transparent);
                    }
                }
            }
            logo_->setPixmap(QPixmap::fromImage(argb).scaled(logo_->size(), Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation));
        } else {
            logo_->clear();
        }
    }
    diagram_->setCard(v.blockCount,
                      {v.partitions[0].blocks, v.partitions[1].blocks, v.partitions[2].blocks});
    for (int n = 0; n < 3; ++n) {
        const sdcard::PartitionView& p = v.partitions[n];
        if (bars_[n]->value() != p.level) {
            // A level above 1000 is shown as a full bar.
            bars_[n]->setValue(std::min(p.level, 1000));
        }
        QPalette bp = bars_[n]->palette();
        // A rolled partition fills its bar's background with the partition colour; otherwise the
        // button colour is used.
        bp.setColor(QPalette::Base, p.rolled ? Rgb(sdcard::PartitionPanelColour(n))
                                             : palette().color(QPalette::Button));
        bars_[n]->setPalette(bp);
        SetText(percents_[n], p.percent);
        SetText(levels_[n], p.levelText);
        SetText(ranges_[n], p.rangeText);
        // Exactly one partition button is checked, the one the model selected.
        speed_[n]->setChecked(v.selected == n);
    }
    SetText(ranges_[3], v.custRange);
    drawLogger(v.logger);
    SetText(sigIdxA_, v.sigIdxA);
    SetText(sigIdxB_, v.sigIdxB);
    QPalette panel = selectionPanel_->palette();
    // The range panel takes the colour of the selected partition.
    panel.setColor(QPalette::Window, Rgb(sdcard::PartitionPanelColour(v.selected)));
    selectionPanel_->setPalette(panel);
    for (int f = 0; f < sdcard::kHexFieldCount; ++f) {
        const QString t = common::DeviceToQString(v.fields[f]);
        // A focused field keeps the user's text; the other fields follow the model with signals
        // blocked.
        if (fields_[f]->text() != t && !fields_[f]->hasFocus()) {
            const QSignalBlocker block(fields_[f]);
            fields_[f]->setText(t);
        }
    }
    const bool opts[3] = {v.debug, v.noJunk, v.decimal};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(options_[i]);
        options_[i]->setChecked(opts[i]);
    }
    for (int box = 0; box < sdcard::kDumpBoxCount; ++box) {
        const QSignalBlocker block(dumpBoxes_[box]);
        dumpBoxes_[box]->setChecked(v.dump[box]);
    }
    // The chart button opens the last written file, and only a "LOGDATA_" file enables it.
    chartFile_ = QString::fromLocal8Bit(v.lastFile.c_str());
    chartButton_->setEnabled(
        !v.lastFile.empty() &&
        QFileInfo(chartFile_).fileName().startsWith(QStringLiteral("LOGDATA_")));
    // Shows the last file with its result, such as "OK: path". Without a file it shows the format
    // check result, or nothing.
    if (!v.lastFile.empty()) {
        SetText(lastFile_, v.lastResult + ": " + v.lastFile);
    } else {
        SetText(lastFile_,
                v.formatCheck.empty() ? std::string() : "Format check: " + v.formatCheck);
    }
}

}  // namespace mzt::ui
