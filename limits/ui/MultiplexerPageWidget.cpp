/*
 * Builds the multiplexer page's widgets once and then repaints them from each published view. User
 * actions never touch the model directly: each is wrapped as a closure and handed to the post
 * function given at construction. The constructor lays out a running lamp with a status text, a
 * grid whose items are all created up front, and four buttons. draw skips any view whose revision
 * equals the last one drawn, so an unchanged model costs nothing to republish. Cell colours come
 * from limits::GridCellColours when it yields a pair; otherwise the palette is used, with row 0
 * and column 0 shaded as headers.
 */
#include "limits/ui/MultiplexerPageWidget.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ui/DeviceText.h"
#include "limits/ui/LimitWidgets.h"

namespace mzt::ui {

namespace {

// Channel columns from kColFirstChannel up to but not including kColIdx get 36 px, IDX and REL 28,
// CNT 36, and any other column 26.
int ColumnWidth(int column) {
    if (column >= limits::kColFirstChannel && column < limits::kColIdx) {
        return 36;
    }
    if (column == limits::kColIdx || column == limits::kColRel) {
        return 28;
    }
    return column == limits::kColCnt ? 36 : 26;
}

}  // namespace

MultiplexerPageWidget::MultiplexerPageWidget(Post post, QWidget* parent)
    : QWidget(parent), post_(std::move(post)) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Running"), this));
    run_ = new RoundLamp(this, 14);
    top->addWidget(run_);
    top->addStretch(1);
    statusInfo_ = new QLabel(this);
    statusInfo_->setTextFormat(Qt::PlainText);
    statusInfo_->setObjectName(QStringLiteral("LB_LMuxStatusInfo"));
    top->addWidget(statusInfo_);
    outer->addLayout(top);

    grid_ = new QTableWidget(limits::kGridRows, limits::kGridColumns, this);
    grid_->setObjectName(QStringLiteral("SGD_LMuxMatrix"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTextElideMode(Qt::ElideNone);
    grid_->setWordWrap(false);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < limits::kGridColumns; ++c) {
        grid_->setColumnWidth(c, ColumnWidth(c));
    }
    // Every cell gets an item here, before any draw, because draw calls item(r, c) and uses it
    // without a null check; the grid's size must not change after this.
    for (int r = 0; r < limits::kGridRows; ++r) {
        grid_->setRowHeight(r, 20);
        for (int c = 0; c < limits::kGridColumns; ++c) {
            auto* item = new QTableWidgetItem();
            item->setTextAlignment(Qt::AlignCenter);
            grid_->setItem(r, c, item);
        }
    }
    // Scales the grid's font to 80 percent, so 10 pt becomes 8 pt, to fit the narrow columns; no
    // elision and no word wrap keep the text uncut.
    QFont small = grid_->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    grid_->setFont(small);
    // Room for every row at 20 px, plus 4 px of margin.
    grid_->setMinimumHeight(limits::kGridRows * 20 + 4);
    outer->addWidget(grid_, 1);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // Row and column are captured by value, so the posted closure does not depend on the
        // widget.
        post_([row, column](limits::MultiplexerPage& m) { m.DoubleClicked(row, column); });
    });

    auto* buttons = new QHBoxLayout();
    auto* clearThis = new QPushButton(QStringLiteral("CLEAR (this)"), this);
    auto* clearAll = new QPushButton(QStringLiteral("CLEAR (all)"), this);
    auto* save = new QPushButton(QStringLiteral("SAVE config"), this);
    auto* load = new QPushButton(QStringLiteral("LOAD config"), this);
    load->setObjectName(QStringLiteral("BTN_LMuxLoadConfig"));
    clearThis->setObjectName(QStringLiteral("BTN_LMuxClearThis"));
    clearAll->setObjectName(QStringLiteral("BTN_LMuxClearAll"));
    save->setObjectName(QStringLiteral("BTN_LMuxSaveConfig"));
    buttons->addWidget(clearThis);
    buttons->addWidget(clearAll);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(load);
    outer->addLayout(buttons);
    connect(clearThis, &QPushButton::clicked, this, [this] {
        // The column is read at click time; with no current cell Qt returns -1, and that value is
        // posted as is.
        const int column = grid_->currentColumn();
        post_([column](limits::MultiplexerPage& m) { m.ClearThis(column); });
    });
    connect(clearAll, &QPushButton::clicked, this,
            [this] { post_([](limits::MultiplexerPage& m) { m.ClearAll(); }); });
    connect(load, &QPushButton::clicked, this, [this] {
        // With no chooser set, or a cancelled one, the path is empty and nothing is posted.
        const QString path = chooseConfigFile_ ? chooseConfigFile_() : QString();
        if (path.isEmpty()) {
            return;
        }
        // encodeName gives the path in the local file-system encoding, so the model can open it
        // from a std::string.
        const std::string p = QFile::encodeName(path).toStdString();
        post_([p](limits::MultiplexerPage& m) { m.LoadConfig(p); });
    });
    connect(save, &QPushButton::clicked, this,
            [this] { post_([](limits::MultiplexerPage& m) { m.SaveConfig(); }); });
}

void MultiplexerPageWidget::draw(const limits::MultiplexerView& v) {
    // drawn_ starts at all ones, so the first view is drawn unless its revision has that value.
    if (v.revision == drawn_) {
        return;
    }
    drawn_ = v.revision;
    run_->setColour(LimitColour(v.runLamp));
    statusInfo_->setText(common::DeviceToQString(v.statusInfo));
    const QPalette palette = grid_->palette();
    for (int r = 0; r < limits::kGridRows; ++r) {
        for (int c = 0; c < limits::kGridColumns; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            const QString text = common::DeviceToQString(v.cells[r][c]);
            // Only changed text is set, which spares needless item updates and repaints.
            if (item->text() != text) {
                item->setText(text);
            }
            // The colours are worked out from the whole cell table, not only from this cell's
            // text.
            const std::optional<limits::CellColours> colours =
                limits::GridCellColours(v.cells, r, c);
            if (colours) {
                item->setBackground(LimitColour(colours->background));
                item->setForeground(LimitColour(colours->text));
            } else {
                item->setBackground(r == 0 || c == 0 ? palette.color(QPalette::Button)
                                                     : palette.color(QPalette::Base));
                item->setForeground(palette.color(QPalette::Text));
            }
        }
    }
}

}  // namespace mzt::ui
