/*
 * Shows the error table as a read-only grid, one row selectable at a time, with a diagnostic label
 * below it. draw copies an ErrorsView into the grid and reuses existing items. It skips all work
 * when the view's revision equals the last one drawn, and sync pulls a view from the supplied
 * source and draws it. ErrorCellDelegate paints every data cell itself, taking its colours from
 * ErrorCellColoursOf for the row's state text, whether the row is current, and the column. Because
 * those colours depend on the current row, every change of current cell repaints the whole
 * viewport.
 */
#include "pages/ui/ErrorsPageWidget.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

// Maps a device colour number through SystemColourValue to a QColor; the same mapping serves both
// background and text colours.
QColor ColourOf(uint32_t colour) {
    return common::ToQColor(common::SystemColourValue(colour));
}

// Data cells take their colours from the row's state; the title row and
// the index column are drawn normally.
class ErrorCellDelegate : public QStyledItemDelegate {
  public:
    explicit ErrorCellDelegate(QTableWidget* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Row 0 holds the titles. These cells and the index column are painted with the palette's
        // base and text colours, so they never show the selection highlight.
        if (index.row() == 0 || index.column() == pages::kErrColIdx) {
            // Titles and the index column ignore the selection.
            painter->save();
            painter->fillRect(option.rect, option.palette.base());
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(option.rect.adjusted(2, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              index.data().toString());
            painter->restore();
            return;
        }
        // The state is read from the same row's state column at paint time, so the colours follow
        // whatever text draw last wrote there; a missing item gives an empty state string.
        const QTableWidgetItem* stateItem = grid_->item(index.row(), pages::kErrColState);
        const std::string state =
            stateItem != nullptr ? common::QStringToDevice(stateItem->text()) : std::string();
        // Selected here means the grid's current row, not Qt's selection flag in option.state.
        const bool selected = index.row() == grid_->currentRow();
        const pages::ErrorCellColours colours =
            pages::ErrorCellColoursOf(state, selected, index.column());
        painter->save();
        // Shrinking the rectangle by one pixel on the right and bottom leaves a visible gap
        // between neighbouring coloured cells.
        const QRect cell = option.rect.adjusted(0, 0, -1, -1);
        painter->fillRect(cell, ColourOf(colours.background));
        painter->setPen(ColourOf(colours.text));
        painter->drawText(cell.adjusted(1, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
        painter->restore();
    }

  private:
    QTableWidget* grid_;
};

}  // namespace

ErrorsPageWidget::ErrorsPageWidget(ViewSource views, QWidget* parent)
    : QWidget(parent), views_(std::move(views)) {
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("SG_Errors"));
    grid_->setColumnCount(pages::kErrorColumns);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
    grid_->setItemDelegate(new ErrorCellDelegate(grid_));
    // Row height is the font height plus 4 pixels, e.g. 17 for a 13-pixel font.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    const auto& columns = pages::ErrorColumns();
    for (int c = 0; c < pages::kErrorColumns; ++c) {
        grid_->setColumnWidth(c, columns[static_cast<size_t>(c)].width);
    }
    // The row colours follow the selection.
    connect(grid_, &QTableWidget::currentCellChanged, grid_->viewport(),
            [this](int, int, int, int) { grid_->viewport()->update(); });
    layout->addWidget(grid_, 1);
    diag_ = new QLabel(this);
    diag_->setObjectName(QStringLiteral("LB_ErrorsDiag"));
    diag_->setTextFormat(Qt::PlainText);
    layout->addWidget(diag_);
}

void ErrorsPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void ErrorsPageWidget::draw(const pages::ErrorsView& view) {
    // drawnRevision_ starts at all ones, so the first view is skipped only if its revision has
    // that same value.
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    const int rows = static_cast<int>(view.rows.size());
    if (grid_->rowCount() != rows) {
        grid_->setRowCount(rows);
    }
    for (int r = 0; r < rows; ++r) {
        const pages::ErrorRow& row = view.rows[static_cast<size_t>(r)];
        for (int c = 0; c < pages::kErrorColumns; ++c) {
            const QString text = common::DeviceToQString(row[static_cast<size_t>(c)]);
            // Existing items are reused and get new text only when it differs, which avoids
            // needless repaints; new items are selectable but not editable.
            QTableWidgetItem* item = grid_->item(r, c);
            if (item == nullptr) {
                item = new QTableWidgetItem(text);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                grid_->setItem(r, c, item);
            } else if (item->text() != text) {
                item->setText(text);
            }
        }
    }
    diag_->setText(common::DeviceToQString(view.diag));
}

}  // namespace mzt::ui
