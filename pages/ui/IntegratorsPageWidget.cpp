/*
 * Shows the digital integrator channels in three parts: a head line with a run lamp, channel
 * count, enabled channels and diagnostic text; a grid of channel rows; and a column of action
 * buttons. Each button and the enabled label post an action on the IntegratorsPageModel, and
 * choosing a grid row posts SelectRow with a 1-based row number. draw applies an IntegratorsView
 * and skips repeated revisions. It blocks the grid's signals while it writes rows and the current
 * cell, so only the user's own row choice reaches the model.
 */
#include "pages/ui/IntegratorsPageWidget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

using Model = pages::IntegratorsPageModel;

QLabel* Plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Sets the text only when it differs, which avoids needless relayout and repaint.
void SetText(QLabel* label, const std::string& text) {
    const QString t = common::DeviceToQString(text);
    if (label->text() != t) {
        label->setText(t);
    }
}

}  // namespace

// The action is moved into the click handler and posted on each click; the object name lets
// button() find the button later.
QPushButton* IntegratorsPageWidget::addButton(const char* name, const char* text,
                                              std::function<void(Model&)> action) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] { post_(action); });
    return b;
}

// Searches child widgets by object name and returns null for a name no button has.
QPushButton* IntegratorsPageWidget::button(const char* objectName) const {
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

IntegratorsPageWidget::IntegratorsPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    auto* layout = new QVBoxLayout(this);

    auto* head = new QHBoxLayout();
    lamp_ = new QLabel(this);
    lamp_->setObjectName(QStringLiteral("SHP_DgrtRun"));
    // The lamp is a 16 by 16 label whose filled background colour shows the running state.
    lamp_->setFixedSize(16, 16);
    lamp_->setAutoFillBackground(true);
    head->addWidget(lamp_);
    head->addWidget(Plain(QStringLiteral("Digital integrator data"), this));
    head->addSpacing(20);
    head->addWidget(Plain(QStringLiteral("Channels:"), this));
    count_ = Plain({}, this);
    count_->setObjectName(QStringLiteral("LB_DgrtCount"));
    head->addWidget(count_);
    head->addSpacing(20);
    head->addWidget(Plain(QStringLiteral("Enabled:"), this));
    enabled_ = Plain({}, this);
    enabled_->setObjectName(QStringLiteral("LB_DgrtEnabledChannels"));
    enabled_->setCursor(Qt::PointingHandCursor);
    enabled_->installEventFilter(this);
    head->addWidget(enabled_);
    head->addStretch(1);
    diag_ = Plain({}, this);
    diag_->setObjectName(QStringLiteral("LB_DgrtStatusInfo"));
    head->addWidget(diag_);
    layout->addLayout(head);

    auto* body = new QHBoxLayout();
    grid_ = new QTableWidget(0, pages::kIntegratorColumns, this);
    grid_->setObjectName(QStringLiteral("SGD_Dgrt"));
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The column widths are made for a small font: they grow with the font
    // in use so that 16 hexadecimal digits fit the "Hex" column.
    const QFontMetrics fm(grid_->font());
    // Example: if the 16 digits are 120 pixels wide, scale is (120 + 14) / 110, about 1.22, so a
    // 60-pixel column becomes 73; small fonts never shrink a column below its table width.
    const double scale =
        std::max(1.0, (fm.horizontalAdvance(QStringLiteral("0123456789ABCDEF")) + 14) / 110.0);
    int width = 0;
    QStringList titles;
    for (int c = 0; c < pages::kIntegratorColumns; ++c) {
        const pages::IntegratorColumn& col = pages::kIntegratorGridColumns[static_cast<size_t>(c)];
        titles << QString::fromLatin1(col.title);
        const int w = static_cast<int>(col.width * scale + 0.5);
        grid_->setColumnWidth(c, w);
        width += w;
    }
    grid_->setHorizontalHeaderLabels(titles);
    grid_->horizontalHeader()->setStretchLastSection(false);
    // Fixing the grid to the sum of its columns, plus both frame edges and 20 more pixels, keeps
    // it from stretching with the page.
    grid_->setFixedWidth(width + 2 * grid_->frameWidth() + 20);
    // Only the user's choice of a row goes to the model; the drawing below
    // blocks the grid's signals.
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { post_([row](Model& m) { m.SelectRow(row + 1); }); });
    body->addWidget(grid_);

    auto* buttons = new QVBoxLayout();
    buttons->addWidget(addButton("BTN_DgrtSet", "Set value", &Model::SetValue));
    buttons->addWidget(addButton("BTN_DgrtSetSubC", "Set subCount", &Model::SetSubCount));
    buttons->addWidget(addButton("BTN_DgrtSetWeight", "Set weight", &Model::SetWeight));
    buttons->addWidget(addButton("BTN_DgrtSetPrmL", "Set prm (LO)", &Model::SetPrmL));
    buttons->addWidget(addButton("BTN_DgrtSetPrmH", "Set prm (HI)", &Model::SetPrmH));
    buttons->addWidget(addButton("BTN_DgrtAdd", "Add to cnl", &Model::Add));
    buttons->addSpacing(12);
    buttons->addWidget(addButton("BTN_DgrtReLoad", "Reload", &Model::Reload));
    buttons->addWidget(addButton("BTN_DgrtFlush", "Flush", &Model::Flush));
    buttons->addSpacing(12);
    buttons->addWidget(addButton("BTN_DgrtClearSingle", "Clear (this)", &Model::ClearSingle));
    buttons->addWidget(addButton("BTN_DgrtClearAll", "Clear (all)", &Model::ClearAll));
    buttons->addStretch(1);
    body->addLayout(buttons);
    body->addStretch(1);
    layout->addLayout(body, 1);
}

// Hovering underlines the enabled label and turns it blue, and leaving restores black; a mouse
// release posts EditEnableBits and is consumed.
bool IntegratorsPageWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == enabled_) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::Leave: {
                QFont f = enabled_->font();
                f.setUnderline(event->type() == QEvent::Enter);
                enabled_->setFont(f);
                QPalette p = enabled_->palette();
                p.setColor(QPalette::WindowText,
                           event->type() == QEvent::Enter ? QColor(0, 0, 255) : QColor(0, 0, 0));
                enabled_->setPalette(p);
                break;
            }
            case QEvent::MouseButtonRelease:
                post_([](Model& m) { m.EditEnableBits(); });
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IntegratorsPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void IntegratorsPageWidget::draw(const pages::IntegratorsView& v) {
    if (v.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = v.revision;
    SetText(count_, v.count);
    SetText(enabled_, v.enabled);
    SetText(diag_, v.diag);
    // The lamp has three states: 1 is running and green, 0 is stopped and red, -1 is unknown and
    // grey. Its palette changes only when the state differs from lampState_.
    const int lamp = v.runningKnown ? (v.running ? 1 : 0) : -1;
    if (lamp != lampState_) {
        lampState_ = lamp;
        QPalette p = lamp_->palette();
        p.setColor(QPalette::Window, lamp == 1   ? QColor(0, 255, 0)
                                     : lamp == 0 ? QColor(255, 0, 0)
                                                 : QColor(192, 192, 192));
        lamp_->setPalette(p);
    }
    const QSignalBlocker block(grid_);
    const int rows = static_cast<int>(v.rows.size());
    if (grid_->rowCount() != rows) {
        grid_->setRowCount(rows);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < pages::kIntegratorColumns; ++c) {
            const QString text =
                common::DeviceToQString(v.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
            QTableWidgetItem* item = grid_->item(r, c);
            if (item == nullptr) {
                item = new QTableWidgetItem(text);
                // Alignment is set once when an item is created: column 1 is left aligned, and
                // column 0 and every column from 2 on are right aligned.
                item->setTextAlignment(c == 0 || c >= 2 ? Qt::AlignRight | Qt::AlignVCenter
                                                        : Qt::AlignLeft | Qt::AlignVCenter);
                grid_->setItem(r, c, item);
            } else if (item->text() != text) {
                item->setText(text);
            }
        }
    }
    // selectedRow is 1-based; a value of 0 or one past the rows leaves the current cell as it is.
    const int selected = v.selectedRow - 1;
    if (selected >= 0 && selected < rows && grid_->currentRow() != selected) {
        grid_->setCurrentCell(selected, 0);
    }
}

}  // namespace mzt::ui
