/*
 * Shows the parameter tree, the selected parameter's details and a characteristic-line editor, and
 * turns user actions into calls on the parameters model. Each action is wrapped in a lambda and
 * handed to post_, and most handlers then call sync(), which pulls a fresh view from views_ and
 * passes it to draw(). draw() compares the view's tree revision, overall revision, cell revision
 * and focus-request count with what it last drew, so each part is rebuilt only when it changed.
 * Programmatic changes to the tree, combo box, check box and table run under QSignalBlocker, so
 * they post nothing back. The model reference is read only to decide whether Enter writes.
 */
#include "pages/ui/ParametersPageWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ui/DeviceText.h"
#include "pages/ui/LinePlotWidget.h"

namespace mzt::ui {

namespace {

// Item data role holding a tree node's key; the selection handler and FindKey read it back.
constexpr int kKeyRole = Qt::UserRole + 1;

QLabel* PlainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* FlagLabel(const char* text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// Recursively adds the children of node under parent, each item carrying its node's text and key;
// node itself is not added.
void AddNodes(QTreeWidgetItem* parent, const pages::TreeNode& node) {
    for (const pages::TreeNode& child : node.children) {
        auto* item = new QTreeWidgetItem(parent, {common::DeviceToQString(child.text)});
        item->setData(0, kKeyRole, child.key);
        AddNodes(item, child);
    }
}

// Depth-first search starting with item itself. Returns the first item whose stored key equals
// key, or null when none does.
QTreeWidgetItem* FindKey(QTreeWidgetItem* item, int32_t key) {
    if (item->data(0, kKeyRole).toInt() == key) {
        return item;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (QTreeWidgetItem* hit = FindKey(item->child(i), key)) {
            return hit;
        }
    }
    return nullptr;
}

}  // namespace

ParametersPageWidget::ParametersPageWidget(pages::ParametersPage& model, Post post,
                                           ViewSource views, QWidget* parent)
    : QWidget(parent), model_(model), post_(std::move(post)), views_(std::move(views)) {
    auto* layout = new QHBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);

    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("TV_Parm"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setMinimumWidth(220);
    // Only the user's choice reaches the model; the widget's own selection
    // changes are made with the signals blocked.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                // A null current item posts nothing.
                if (current != nullptr) {
                    const int32_t key = current->data(0, kKeyRole).toInt();
                    post_([key](pages::ParametersPage& m) { m.NodeChosen(key); });
                    sync();
                }
            });

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);

    parameterBox_ = new QGroupBox(QStringLiteral("Parameter"), right);
    parameterBox_->setObjectName(QStringLiteral("GBX_ParmParm"));
    auto* grid = new QGridLayout(parameterBox_);
    code_ = addRow(grid, 0, "Code");
    name_ = addRow(grid, 1, "Name");
    description_ = addRow(grid, 2, "Description");
    description_->setWordWrap(true);
    unit_ = addRow(grid, 3, "Unit");
    value_ = addRow(grid, 4, "Value");
    range_ = addRow(grid, 5, "Range");

    grid->addWidget(new QLabel(QStringLiteral("Default"), parameterBox_), 6, 0);
    defaultEdit_ = new QLineEdit(parameterBox_);
    defaultEdit_->setObjectName(QStringLiteral("ED_ParmParmDefault"));
    defaultEdit_->setReadOnly(true);
    grid->addWidget(defaultEdit_, 6, 1);
    default_ = new QPushButton(QStringLiteral("<==="), parameterBox_);
    default_->setObjectName(QStringLiteral("BTN_ParmParmDefault"));
    grid->addWidget(default_, 6, 2);

    grid->addWidget(new QLabel(QStringLiteral("Custom"), parameterBox_), 7, 0);
    target_ = new QLineEdit(parameterBox_);
    target_->setObjectName(QStringLiteral("ED_ParmParmSoll"));
    // The filter lets eventFilter() see Enter in this edit before the line edit handles it.
    target_->installEventFilter(this);
    grid->addWidget(target_, 7, 1);
    change_ = new QPushButton(QStringLiteral("<==="), parameterBox_);
    change_->setObjectName(QStringLiteral("BTN_ParmParmChange"));
    grid->addWidget(change_, 7, 2);

    auto* flags = new QHBoxLayout;
    protected_ = FlagLabel("PROTECTED", QColor(0xC0, 0, 0), parameterBox_);
    unsinkable_ = FlagLabel("UNSINKABLE", QColor(0xA0, 0x60, 0), parameterBox_);
    isDefault_ = FlagLabel("DEFAULT", QColor(0, 0x80, 0), parameterBox_);
    flags->addWidget(protected_);
    flags->addWidget(unsinkable_);
    flags->addWidget(isDefault_);
    flags->addStretch(1);
    grid->addLayout(flags, 8, 0, 1, 3);
    extras_ = PlainLabel(parameterBox_);
    extras_->setObjectName(QStringLiteral("LB_ParmParmExtras"));
    grid->addWidget(extras_, 9, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(10, 1);

    // Each keystroke sends the whole text, so the model holds the typed text before Enter or the
    // change button acts on it. textEdited fires only on user edits, so draw() setting the text
    // posts nothing back.
    connect(target_, &QLineEdit::textEdited, this, [this](const QString& text) {
        post_([typed = common::QStringToDevice(text)](pages::ParametersPage& m) {
            m.TargetEdited(typed);
        });
        sync();
    });
    connect(change_, &QPushButton::clicked, this, [this] {
        post_([](pages::ParametersPage& m) { m.ChangeButton(); });
        sync();
    });
    connect(default_, &QPushButton::clicked, this, [this] {
        post_([](pages::ParametersPage& m) { m.DefaultButton(); });
        sync();
    });

    lineBox_ = new QGroupBox(QStringLiteral("Characteristic line"), right);
    lineBox_->setObjectName(QStringLiteral("GBX_ParmChar"));
    auto* lineGrid = new QGridLayout(lineBox_);
    lineCode_ = addRow(lineGrid, 0, "Code");
    lineName_ = addRow(lineGrid, 1, "Name");
    lineDescription_ = addRow(lineGrid, 2, "Description");
    lineDescription_->setWordWrap(true);
    lineUnit_ = addRow(lineGrid, 3, "Unit");
    lineFlags_ = addRow(lineGrid, 4, "");

    auto* chooserRow = new QHBoxLayout;
    chooserRow->addWidget(new QLabel(QStringLiteral("Valid points"), lineBox_));
    lineValid_ = new QComboBox(lineBox_);
    lineValid_->setObjectName(QStringLiteral("CBX_ParmCharValid"));
    chooserRow->addWidget(lineValid_);
    linePoints_ = PlainLabel(lineBox_);
    linePoints_->setObjectName(QStringLiteral("LB_ParmCharPoints"));
    chooserRow->addWidget(linePoints_);
    chooserRow->addStretch(1);
    lineDefault_ = new QPushButton(QStringLiteral("Default"), lineBox_);
    lineDefault_->setObjectName(QStringLiteral("BTN_ParmCharDefault"));
    lineSave_ = new QPushButton(QStringLiteral("Save"), lineBox_);
    lineSave_->setObjectName(QStringLiteral("BTN_ParmCharSave"));
    chooserRow->addWidget(lineDefault_);
    chooserRow->addWidget(lineSave_);
    lineGrid->addLayout(chooserRow, 5, 0, 1, 3);

    lineTable_ = new QTableWidget(3, 1, lineBox_);
    lineTable_->setObjectName(QStringLiteral("SGD_ParmCharLine"));
    lineTable_->horizontalHeader()->hide();
    lineTable_->verticalHeader()->hide();
    lineTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lineTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Row height is the font height plus padding. The fixed height fits exactly three rows, the
    // always-on horizontal scroll bar and both frame edges, so all three rows show without
    // vertical scrolling.
    lineTable_->verticalHeader()->setDefaultSectionSize(lineTable_->fontMetrics().height() + 8);
    lineTable_->setFixedHeight(3 * lineTable_->verticalHeader()->defaultSectionSize() +
                               lineTable_->horizontalScrollBar()->sizeHint().height() +
                               2 * lineTable_->frameWidth() + 2);
    lineGrid->addWidget(lineTable_, 6, 0, 1, 3);

    auto* plotRow = new QHBoxLayout;
    linePlot_ = new LinePlotWidget(lineBox_);
    plotRow->addWidget(linePlot_, 1);
    auto* rangeBox = new QVBoxLayout;
    lineAutoRange_ = new QCheckBox(QStringLiteral("Adapt range"), lineBox_);
    lineAutoRange_->setObjectName(QStringLiteral("CBX_ParmCharLineAutoRange"));
    lineAutoRange_->setChecked(true);
    rangeBox->addWidget(lineAutoRange_);
    // Builds a caption and an empty value label on one line of the range column, and returns the
    // value label for draw() to fill.
    auto rangeLabel = [this, rangeBox](const char* caption, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QString::fromLatin1(caption), lineBox_));
        QLabel* value = PlainLabel(lineBox_);
        value->setObjectName(QString::fromLatin1(name));
        row->addWidget(value, 1);
        rangeBox->addLayout(row);
        return value;
    };
    lineMinX_ = rangeLabel("minX", "LB_ParmCharMinX");
    lineMaxX_ = rangeLabel("maxX", "LB_ParmCharMaxX");
    lineMinY_ = rangeLabel("minY", "LB_ParmCharMinY");
    lineMaxY_ = rangeLabel("maxY", "LB_ParmCharMaxY");
    rangeBox->addStretch(1);
    plotRow->addLayout(rangeBox);
    lineGrid->addLayout(plotRow, 7, 0, 1, 3);
    lineGrid->setColumnStretch(1, 1);
    lineGrid->setRowStretch(7, 1);

    // Table signals are blocked while draw() fills the table, so only user edits arrive here. The
    // model call takes column before row, a missing item posts empty text, and no sync() follows.
    connect(lineTable_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        const QTableWidgetItem* item = lineTable_->item(row, column);
        const std::string text = item != nullptr ? common::QStringToDevice(item->text()) : "";
        post_(
            [row, column, text](pages::ParametersPage& m) { m.LineCellEdited(column, row, text); });
    });
    // activated fires only on a user's choice, so draw() calling setCurrentIndex does not post
    // back.
    connect(lineValid_, &QComboBox::activated, this, [this](int item) {
        post_([item](pages::ParametersPage& m) { m.ValidPointsChosen(item); });
        sync();
    });
    // clicked fires only on a user click, and draw() also blocks signals while it sets the checked
    // state.
    connect(lineAutoRange_, &QCheckBox::clicked, this, [this](bool on) {
        post_([on](pages::ParametersPage& m) { m.SetAutoRange(on); });
        sync();
    });
    connect(lineSave_, &QPushButton::clicked, this, [this] {
        post_([](pages::ParametersPage& m) { m.SaveLine(); });
        sync();
    });
    connect(lineDefault_, &QPushButton::clicked, this, [this] {
        post_([](pages::ParametersPage& m) { m.RestoreLine(); });
        sync();
    });

    // A characteristic line's plot takes the height the page has; without
    // it the boxes stay at the top.
    rightLayout->addWidget(parameterBox_);
    rightLayout->addWidget(lineBox_, 1);
    rightLayout->addStretch(0);
    right->setMinimumWidth(420);
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // Tree and panels start 320 and 480 pixels wide, and the 2:3 stretch factors share later
    // resizes between them.
    split->setSizes({320, 480});

    // Both boxes stay hidden until a drawn view marks them shown.
    parameterBox_->hide();
    lineBox_->hide();
}

// Adds a top-aligned caption in column 0 and a plain-text value label spanning columns 1 and 2.
// Both are owned by the grid's widget, the group box.
QLabel* ParametersPageWidget::addRow(QGridLayout* grid, int row, const char* caption) {
    QWidget* owner = grid->parentWidget();
    grid->addWidget(new QLabel(QString::fromLatin1(caption), owner), row, 0, Qt::AlignTop);
    QLabel* value = PlainLabel(owner);
    grid->addWidget(value, row, 1, 1, 2);
    return value;
}

bool ParametersPageWidget::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the custom-value edit are examined here; everything else goes to the
    // default filter.
    if (watched == target_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The model already holds the typed text (textEdited). Below
            // user level 1 Enter does nothing there and goes on to the edit.
            if (model_.EnterWrites()) {
                post_([](pages::ParametersPage& m) { m.TargetEnter(); });
                sync();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rebuilds the whole tree from view.tree, which must point to a root node; the root's children
// become expanded top-level items. Signals are blocked, so the selection set here posts no
// NodeChosen.
void ParametersPageWidget::rebuildTree(const pages::ParametersView& view) {
    const QSignalBlocker block(tree_);
    tree_->clear();
    const pages::TreeNode& root = *view.tree;
    for (const pages::TreeNode& top : root.children) {
        auto* item = new QTreeWidgetItem(tree_, {common::DeviceToQString(top.text)});
        item->setData(0, kKeyRole, top.key);
        AddNodes(item, top);
        item->setExpanded(true);
    }
    // When the view asks for it, the first child of the first top-level item becomes current,
    // provided both exist.
    if (view.firstSelected && tree_->topLevelItemCount() > 0 &&
        tree_->topLevelItem(0)->childCount() > 0) {
        tree_->setCurrentItem(tree_->topLevelItem(0)->child(0));
    }
}

// The blocker comes before the early return so it covers setCurrentItem, and a negative key leaves
// the current item as it is. Top-level items are searched in order, and the first match is
// selected and scrolled into view.
void ParametersPageWidget::selectKey(int32_t key) {
    const QSignalBlocker block(tree_);
    if (key < 0) {
        return;
    }
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (QTreeWidgetItem* hit = FindKey(tree_->topLevelItem(i), key)) {
            tree_->setCurrentItem(hit);
            tree_->scrollToItem(hit);
            return;
        }
    }
}

void ParametersPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void ParametersPageWidget::draw(const pages::ParametersView& view) {
    // The tree check comes before the revision gate, so a new tree is built even when the view's
    // main revision has not moved.
    if (view.treeRevision != drawnTree_) {
        drawnTree_ = view.treeRevision;
        rebuildTree(view);
    }
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    tree_->setEnabled(!view.building);
    selectKey(view.selectedKey);
    // focusRequests works as a counter, and each increase is served once. For example, with 3
    // served and the view at 4, the tree gets focus at most once, and later views still at 4 do
    // nothing. The count is recorded even when the tree is hidden or disabled, so that request is
    // dropped rather than kept.
    if (view.focusRequests != servedFocus_) {
        servedFocus_ = view.focusRequests;
        if (tree_->isVisible() && tree_->isEnabled()) {
            tree_->setFocus();
        }
    }

    const pages::ParameterPanel& p = view.parameter;
    parameterBox_->setVisible(p.shown);
    if (p.shown) {
        code_->setText(common::DeviceToQString(p.code));
        name_->setText(common::DeviceToQString(p.name));
        description_->setText(common::DeviceToQString(p.description));
        unit_->setText(common::DeviceToQString(p.unit));
        value_->setText(common::DeviceToQString(p.value));
        range_->setText(common::DeviceToQString(p.range));
        defaultEdit_->setText(common::DeviceToQString(p.defaultValue));
        const QString target = common::DeviceToQString(p.target);
        // The text is replaced only when it differs, because setText moves the cursor to the end
        // and would disturb typing while the model echoes the typed text.
        if (target_->text() != target) {
            target_->setText(target);
        }
        protected_->setVisible(p.protectedShown);
        unsinkable_->setVisible(p.unsinkableShown);
        isDefault_->setVisible(p.defaultShown);
        change_->setEnabled(p.buttonsEnabled);
        default_->setEnabled(p.buttonsEnabled);
        extras_->setVisible(!p.extras.empty());
        extras_->setText(common::DeviceToQString(p.extras));
    }
    // The red or normal text colour is set whether or not the box is shown, so the colour is
    // already right when the box appears.
    QPalette palette = target_->palette();
    palette.setColor(QPalette::Text,
                     p.targetChanged ? QColor(Qt::red) : this->palette().color(QPalette::Text));
    target_->setPalette(palette);

    const pages::CharLinePanel& l = view.line;
    lineBox_->setVisible(l.shown);
    if (l.shown) {
        lineCode_->setText(common::DeviceToQString(l.code));
        lineName_->setText(common::DeviceToQString(l.name));
        lineDescription_->setText(common::DeviceToQString(l.description));
        lineUnit_->setText(common::DeviceToQString(l.unit));
        linePoints_->setText(common::DeviceToQString(l.points));
        // The range labels are converted as UTF-8 with fromStdString, not through the device text
        // conversion used for the other fields.
        lineMinX_->setText(QString::fromStdString(l.minX));
        lineMaxX_->setText(QString::fromStdString(l.maxX));
        lineMinY_->setText(QString::fromStdString(l.minY));
        lineMaxY_->setText(QString::fromStdString(l.maxY));
        linePlot_->setPlot(l.plot);
        lineSave_->setEnabled(l.buttonsEnabled);
        lineDefault_->setEnabled(l.buttonsEnabled);
        {
            const QSignalBlocker block(lineAutoRange_);
            lineAutoRange_->setChecked(l.autoRange);
        }
        {
            const QSignalBlocker block(lineValid_);
            QStringList items;
            for (const std::string& item : l.validItems) {
                items << QString::fromStdString(item);
            }
            // The combo's items are replaced only when the list changed, so a redraw with the same
            // list does not clear and refill it. The chosen index is still set on every drawn
            // view.
            QStringList present;
            for (int i = 0; i < lineValid_->count(); ++i) {
                present << lineValid_->itemText(i);
            }
            if (present != items) {
                lineValid_->clear();
                lineValid_->addItems(items);
            }
            lineValid_->setCurrentIndex(l.validSelected);
        }
        // The table is rebuilt only on a new cells revision, so redraws for other changes do not
        // overwrite a cell the user is editing. Column 0 holds the row titles, and cell pair i
        // goes to column i+1. For example, four pairs give five columns, with indices 1 to 4 in
        // row 0, x values in row 1 and y values in row 2.
        if (l.cellsRevision != drawnCells_) {
            drawnCells_ = l.cellsRevision;
            const QSignalBlocker block(lineTable_);
            const int columns = static_cast<int>(l.cells.size()) + 1;
            lineTable_->clear();
            lineTable_->setColumnCount(columns);
            const char* const titles[] = {"Idx", "x", "y"};
            for (int row = 0; row < 3; ++row) {
                auto* title = new QTableWidgetItem(QString::fromLatin1(titles[row]));
                // ItemIsEnabled alone leaves the title and index cells uneditable and
                // unselectable; only the x and y items keep default flags and can be edited.
                title->setFlags(Qt::ItemIsEnabled);
                lineTable_->setItem(row, 0, title);
            }
            lineTable_->setColumnWidth(0, 20);
            for (int c = 1; c < columns; ++c) {
                auto* index = new QTableWidgetItem(QString::number(c));
                index->setFlags(Qt::ItemIsEnabled);
                lineTable_->setItem(0, c, index);
                const auto& cell = l.cells[static_cast<size_t>(c) - 1];
                lineTable_->setItem(1, c,
                                    new QTableWidgetItem(common::DeviceToQString(cell.first)));
                lineTable_->setItem(2, c,
                                    new QTableWidgetItem(common::DeviceToQString(cell.second)));
                lineTable_->setColumnWidth(c, 84);
            }
        }
        // The flags line lists the shown flags separated by spaces, e.g. PROTECTED DEFAULT, and is
        // empty when none is shown.
        QStringList flags;
        if (l.protectedShown) {
            flags << QStringLiteral("PROTECTED");
        }
        if (l.unsinkableShown) {
            flags << QStringLiteral("UNSINKABLE");
        }
        if (l.defaultShown) {
            flags << QStringLiteral("DEFAULT");
        }
        lineFlags_->setText(flags.join(QLatin1Char(' ')));
    }
}

}  // namespace mzt::ui
