/*
 * Builds the Qt side of the snapshot jobs: a table model and dialog for compare results and load
 * confirmation, a progress dialog, and the File menu entries that start each job. Menu actions
 * post model calls to the device thread; the model publishes its view to a board whose notify
 * queues sync() onto the GUI thread. sync() takes the latest view and uses counters it last drew
 * (ends, confirm ticket, compares) to open each table, confirmation or end notice once. Closing a
 * confirmation posts ConfirmLoad or DeclineLoad with its ticket, which the model ignores once the
 * offer is gone.
 */
#include "snapshot/ui/SnapshotDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <set>

#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

// Device texts and the job's messages: 8-bit, "\r" for a line break.
QString Lines(const std::string& text) {
    // Device texts are 8-bit, so they go through the device conversion before the line breaks are
    // turned into newlines.
    QString q = common::DeviceToQString(text);
    q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return q;
}

QLabel* PlainText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text, so device names and messages are never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

// ---- the table ---------------------------------------------------------------

CompareTableModel::CompareTableModel(snapshot::CompareTable table, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)) {}

int CompareTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the root has rows.
    return parent.isValid() ? 0 : static_cast<int>(table_.RowCount());
}

int CompareTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : snapshot::CompareTable::kColumns;
}

QVariant CompareTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    // The same text serves as tooltip, so a cell cut off by its column can be read by hovering.
    return common::DeviceToQString(table_.Cell(static_cast<size_t>(index.row()), index.column()));
}

QVariant CompareTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // Row headers count from 1.
        return section + 1;
    }
    return common::DeviceToQString(table_.Title(section));
}

void CompareTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= snapshot::CompareTable::kColumns) {
        return;  // no column chosen: the rows stay as they came
    }
    // Sorting moves rows in place, so the change is bracketed as a layout change that keeps the
    // view's selection on the same rows.
    emit layoutAboutToBeChanged();
    table_.Sort(column, order == Qt::AscendingOrder);
    emit layoutChanged();
}

SnapshotTableDialog::SnapshotTableDialog(QWidget* parent, const QString& title,
                                         const QString& intro, snapshot::CompareTable table,
                                         const QString& backup, bool confirm)
    : QDialog(parent) {
    // The object name tells the confirmation from the plain compare table.
    setObjectName(confirm ? QStringLiteral("DLG_SnapshotLoad")
                          : QStringLiteral("DLG_SnapshotCompare"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    intro_ = PlainText(intro, this);
    intro_->setObjectName(QStringLiteral("LB_SnapshotIntro"));
    layout->addWidget(intro_);
    model_ = new CompareTableModel(std::move(table), this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("TV_SnapshotChanges"));
    view_->setModel(model_);
    // The rows as they came (kind by kind) until a title is clicked.
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting asks the model to sort by the indicator's column at once; with -1 that call
    // is ignored and the incoming order stays.
    view_->setSortingEnabled(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->resizeColumnsToContents();
    // With no rows the table is hidden and Copy disabled, leaving only the intro.
    view_->setVisible(model_->rowCount() > 0);
    layout->addWidget(view_, 1);
    if (confirm) {
        backup_ = PlainText(
            QStringLiteral("Before anything is written, the device is saved as a snapshot in:\n") +
                backup,
            this);
        backup_->setObjectName(QStringLiteral("LB_SnapshotBackup"));
        layout->addWidget(backup_);
    }
    auto* row = new QHBoxLayout();
    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    // Not an auto-default button, so Enter never copies.
    copy_->setAutoDefault(false);
    copy_->setObjectName(QStringLiteral("BTN_SnapshotCopy"));
    row->addWidget(copy_);
    row->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    copy_->setEnabled(model_->rowCount() > 0);
    connect(copy_, &QPushButton::clicked, this, &SnapshotTableDialog::copy);
    if (confirm) {
        accept_ = buttons->addButton(QStringLiteral("Load"), QDialogButtonBox::AcceptRole);
        cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel_->setObjectName(QStringLiteral("BTN_SnapshotCancel"));
        // Cancel is the default in a confirmation, so Enter does not load by accident.
        cancel_->setDefault(true);
    } else {
        accept_ = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
        accept_->setDefault(true);
    }
    accept_->setObjectName(QStringLiteral("BTN_SnapshotAccept"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    row->addWidget(buttons);
    layout->addLayout(row);
    // Ctrl+C copies the rows, also where the table would copy one cell.
    view_->installEventFilter(this);
    auto* shortcut = new QShortcut(QKeySequence::Copy, this);
    connect(shortcut, &QShortcut::activated, this, &SnapshotTableDialog::copy);
    resize(760, 420);
}

bool SnapshotTableDialog::eventFilter(QObject* watched, QEvent* event) {
    // The view is watched for the copy key so it copies the selected rows instead of the view's
    // own one-cell copy.
    if (watched == view_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // ShortcutOverride is accepted only to claim the key; the copy runs on the KeyPress, so
        // once per press.
        if (event->type() == QEvent::KeyPress) {
            copy();
        }
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString SnapshotTableDialog::copyText() const {
    // A set drops the duplicate indices of a row selection and orders them by row; no selection
    // copies every row.
    std::set<size_t> rows;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows()) {
        rows.insert(static_cast<size_t>(i.row()));
    }
    return common::DeviceToQString(
        model_->table().CopyText(std::vector<size_t>(rows.begin(), rows.end())));
}

void SnapshotTableDialog::copy() {
    // With no rows the clipboard is left as it was.
    if (model_->rowCount() > 0) {
        QApplication::clipboard()->setText(copyText());
    }
}

// ---- progress ----------------------------------------------------------------

SnapshotProgressDialog::SnapshotProgressDialog(QWidget* parent, std::function<void()> cancel)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DLG_SnapshotProgress"));
    // Window-modal, so the main window is blocked while the job shows progress.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    name_ = PlainText({}, this);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    layout->addWidget(name_);
    auto* row = new QHBoxLayout();
    bar_ = new QProgressBar(this);
    bar_->setMinimumWidth(320);
    row->addWidget(bar_, 1);
    count_ = PlainText({}, this);
    count_->setWordWrap(false);
    row->addWidget(count_);
    layout->addLayout(row);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("BTN_SnapshotStop"));
    // Cancel is disabled and says "Cancelling..." until the job ends, so repeated clicks do not
    // resend the stop request.
    connect(cancel_, &QPushButton::clicked, this, [this, cancel = std::move(cancel)] {
        cancel_->setEnabled(false);
        count_->setText(QStringLiteral("Cancelling..."));
        cancel();
    });
    layout->addWidget(cancel_, 0, Qt::AlignRight);
}

void SnapshotProgressDialog::draw(const sdcard::CardOperationView& op) {
    // A changed end count means the last job has finished, so the next one may be cancelled again.
    if (drawnEnds_ != op.ends) {
        // A new job: Cancel is offered again.
        drawnEnds_ = op.ends;
        cancel_->setEnabled(true);
    }
    setWindowTitle(QString::fromStdString(op.name));
    name_->setText(QString::fromStdString(op.name));
    // The total is clamped to 0..INT32_MAX for the bar's int range and the done count to the
    // total; a total of 0 gives a 0..0 range, which shows as busy.
    const int total =
        static_cast<int>(std::min<int64_t>(std::max<int64_t>(op.total, 0), INT32_MAX));
    const int done = static_cast<int>(std::min<int64_t>(op.done, total));
    bar_->setRange(0, total);  // 0..0: busy without a count
    bar_->setValue(done);
    // While cancelling, the "Cancelling..." text is kept instead of the count.
    if (cancel_->isEnabled()) {
        count_->setText(total > 0 ? QStringLiteral("%1 of %2").arg(done).arg(total) : QString());
    }
}

// ---- the menu ----------------------------------------------------------------

SnapshotMenu::SnapshotMenu(QWidget* window, QMenu* fileMenu, QAction* before, shell::Shell& shell,
                           std::function<void(std::function<void()>)> post,
                           shell::SnapshotServices services)
    : QObject(window), window_(window), shell_(shell), post_(std::move(post)) {
    folder_ = services.folder;
    model_ = std::make_unique<shell::SnapshotModel>(shell_, std::move(services));
    // The notify may come from the device thread, so sync() is queued onto this object's thread.
    board_.SetNotify([this] {
        QMetaObject::invokeMethod(
            this, [this] { sync(); }, Qt::QueuedConnection);
    });
    chooseFolder_ = [this](const QString& caption) {
        // The folder chooser starts in the folder where new snapshots go.
        return QFileDialog::getExistingDirectory(window_, caption,
                                                 QString::fromLocal8Bit(folder_.c_str()));
    };
    static const char* const kTexts[] = {"Save snapshot\u2026", "Compare with snapshot\u2026",
                                         "Load snapshot\u2026"};
    static const char* const kNames[] = {"ACT_SnapshotSave", "ACT_SnapshotCompare",
                                         "ACT_SnapshotLoad"};
    // One action per entry, indexed by entry; all start disabled until sync() sees a device
    // available.
    for (int e = kSave; e <= kLoad; ++e) {
        auto* a = new QAction(QString::fromUtf8(kTexts[e]), fileMenu);
        a->setObjectName(QString::fromLatin1(kNames[e]));
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, [this, e] { start(static_cast<Entry>(e)); });
        fileMenu->insertAction(before, a);
        actions_[static_cast<size_t>(e)] = a;
    }
    fileMenu->insertSeparator(before);
}

SnapshotMenu::~SnapshotMenu() = default;

void SnapshotMenu::publish() {
    // Refresh runs first so the availability and a lost-link offer are current; the board gets the
    // view only when its revision changed.
    model_->Refresh();
    if (model_->Revision() == published_) {
        return;
    }
    published_ = model_->Revision();
    board_.Publish(model_->View());
}

QString SnapshotMenu::title(Entry e) const {
    // Strips mnemonics and trailing ellipsis or dots, so "Load snapshot…" becomes "Load snapshot"
    // for captions.
    QString text = actions_[e]->text();
    text.remove(QLatin1Char('&'));
    while (text.endsWith(QChar(0x2026)) || text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

void SnapshotMenu::start(Entry e) {
    // Save needs no folder and is posted at once; compare and load ask for a folder first, and a
    // cancelled chooser starts nothing.
    if (e == kSave) {
        post_([this] { model_->Save(); });
        return;
    }
    const QString chosen = chooseFolder_ ? chooseFolder_(title(e)) : QString();
    if (chosen.isEmpty()) {
        return;
    }
    // The folder goes to the model as a local 8-bit path.
    const QByteArray local = chosen.toLocal8Bit();
    const std::string folder(local.constData(), static_cast<size_t>(local.size()));
    if (e == kCompare) {
        post_([this, folder] { model_->Compare(folder); });
    } else {
        post_([this, folder] { model_->PlanLoad(folder); });
    }
}

void SnapshotMenu::sync() {
    const shell::SnapshotView v = board_.Take();
    for (QAction* a : actions_) {
        a->setEnabled(v.available);
    }
    const sdcard::CardOperationView& op = v.operation;
    if (op.running) {
        // The progress dialog is created on first use and then reused, hidden between jobs.
        if (!progress_) {
            progress_ = new SnapshotProgressDialog(window_, [this] { shell_.RequestStop(); });
        }
        progress_->draw(op);
        progress_->show();
    } else if (progress_) {
        progress_->hide();
    }
    // An offer that is gone (answered, or its link lost) closes its
    // confirmation as if cancelled.
    if (table_ && tableTicket_ != 0 && v.confirm != tableTicket_) {
        tableTicket_ = 0;
        table_->reject();
    }
    // Each offer is shown once; a new ticket opens a new confirmation.
    if (v.confirm != 0 && v.confirm != drawnConfirm_) {
        drawnConfirm_ = v.confirm;
        const QString intro =
            QStringLiteral("Loading %1 changes these settings of the device:")
                .arg(QString::fromLocal8Bit(v.loadFolder.c_str())) +
            (v.warnings.empty() ? QString() : QStringLiteral("\n") + Lines([&] {
                                                  std::string w;
                                                  for (const std::string& s : v.warnings) {
                                                      w += (w.empty() ? "" : "\r") + s;
                                                  }
                                                  return w;
                                              }()));
        showTable(title(kLoad), intro, snapshot::CompareTable(v.changes, "Device", "Snapshot"),
                  QString::fromLocal8Bit(v.backup.c_str()), v.confirm);
    }
    // Each finished compare opens its table once.
    if (v.compares != drawnCompares_) {
        drawnCompares_ = v.compares;
        QString intro = QStringLiteral("The device against %1:\n")
                            .arg(QString::fromLocal8Bit(v.compareFolder.c_str()));
        intro += v.compareRows.empty() ? QStringLiteral("no differences.")
                                       : QStringLiteral("%1 differences.")
                                             .arg(static_cast<qulonglong>(v.compareRows.size()));
        if (!v.compareNote.empty()) {
            intro += QLatin1Char('\n') + Lines(v.compareNote);
        }
        showTable(title(kCompare), intro,
                  snapshot::CompareTable(v.compareRows, "Device", "Snapshot"), {}, 0);
        // The compare's end is marked as drawn so no separate notice repeats it; this runs before
        // the ends check below.
        drawnEnds_ = op.ends;  // the table says how it ended
    }
    if (op.ends != drawnEnds_) {
        drawnEnds_ = op.ends;
        showNotice(op);
    }
}

void SnapshotMenu::showTable(const QString& caption, const QString& intro,
                             snapshot::CompareTable table, const QString& backup, uint64_t ticket) {
    // Only one table is open at a time; an open one is rejected first, which declines it if it was
    // a confirmation.
    if (table_) {
        table_->reject();
    }
    auto* dialog =
        new SnapshotTableDialog(window_, caption, intro, std::move(table), backup, ticket != 0);
    // Deleted when closed, so each table is built anew from the view it was given.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    table_ = dialog;
    tableTicket_ = ticket;
    if (ticket != 0) {
        // Only a confirmation answers the model; the ticket sent back is the one it was opened
        // with, not the current one.
        connect(dialog, &QDialog::finished, this, [this, ticket](int result) {
            if (tableTicket_ == ticket) {
                tableTicket_ = 0;
            }
            if (result == QDialog::Accepted) {
                post_([this, ticket] { model_->ConfirmLoad(ticket); });
            } else {
                post_([this, ticket] { model_->DeclineLoad(ticket); });
            }
        });
    }
    // open() shows the dialog window-modal and returns at once; the answer arrives through
    // finished.
    dialog->open();
}

void SnapshotMenu::showNotice(const sdcard::CardOperationView& op) {
    // A newer end replaces the previous notice instead of stacking them.
    if (notice_) {
        notice_->close();
    }
    auto* box = new QMessageBox(
        op.outcome == sdcard::CardOperationView::kCompleted ? QMessageBox::Information
                                                            : QMessageBox::Warning,
        QString::fromStdString(op.name), Lines(op.message), QMessageBox::Ok, window_);
    box->setObjectName(QStringLiteral("MSG_SnapshotEnd"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, so the window stays usable while the notice is open.
    box->setWindowModality(Qt::NonModal);
    notice_ = box;
    box->show();
}

}  // namespace mzt::ui
