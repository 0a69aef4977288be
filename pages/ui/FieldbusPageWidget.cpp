/*
 * Builds the fieldbus page from four parts: a module box of status labels, lamps and a disabled
 * state chooser; a parameters box; a data map grid; and a diagnostic label. draw takes a
 * FieldbusView and sets every text and background colour from it, skipping the whole update when
 * the view's revision matches the one last drawn. sync fetches a view from the view source and
 * draws it. The page never changes the model directly: eventFilter catches clicks on the parameter
 * labels and on the enable lamp or its caption, and posts them as closures that call the
 * FieldbusPage model.
 */
#include "pages/ui/FieldbusPageWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/ui/Colours.h"
#include "common/ui/DeviceText.h"

namespace mzt::ui {

namespace {

// Colour number for the hover text of the clickable parameter labels; it goes through the same
// system colour mapping as the view's colours.
constexpr uint32_t kHoverText = 0xFF0000;  // blue

QColor ColourOf(uint32_t colour) {
    return common::ToQColor(common::SystemColourValue(colour));
}

// Sets only the Window role, which shows only on widgets that fill their background, as the Box
// labels and the state panel do.
void SetBackground(QWidget* w, uint32_t colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ColourOf(colour));
    w->setPalette(pal);
}

QLabel* Plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A sunken panel label with a minimum width; its background is auto-filled so that SetBackground
// can colour it.
QLabel* Box(const QString& name, QWidget* parent, int width) {
    QLabel* label = Plain({}, parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAutoFillBackground(true);
    label->setMinimumWidth(width);
    return label;
}

// A lamp is an 18 by 18 box whose background colour shows its state.
QLabel* Lamp(const QString& name, QWidget* parent) {
    QLabel* lamp = Box(name, parent, 18);
    lamp->setFixedSize(18, 18);
    return lamp;
}

}  // namespace

FieldbusPageWidget::FieldbusPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    outer->addLayout(top);

    auto* module = new QGroupBox(QStringLiteral("Module"), this);
    auto* mg = new QGridLayout(module);
    id_ = Box(QStringLiteral("LB_FBusId"), module, 110);
    type_ = Plain({}, module);
    type_->setObjectName(QStringLiteral("LB_FBusType"));
    mg->addWidget(Plain(QStringLiteral("id"), module), 0, 0);
    mg->addWidget(id_, 0, 1);
    mg->addWidget(type_, 0, 2);
    enableLamp_ = Lamp(QStringLiteral("SH_FBusEnabled"), module);
    enableCaption_ = Plain(QStringLiteral("Enabled"), module);
    enableCaption_->setObjectName(QStringLiteral("LB_FBusEnabled"));
    mg->addWidget(enableLamp_, 1, 0);
    mg->addWidget(enableCaption_, 1, 1);
    // The frame around the chooser fills its background so that draw can colour the module state
    // with modulePanel.
    statePanel_ = new QFrame(module);
    statePanel_->setAutoFillBackground(true);
    auto* sp = new QHBoxLayout(statePanel_);
    sp->setContentsMargins(4, 4, 4, 4);
    state_ = new QComboBox(statePanel_);
    state_->setObjectName(QStringLiteral("CBX_FBusModuleState"));
    // Chooser items follow the order of the module state numbers, so draw can select a state
    // simply by index.
    for (int i = 0; i < pages::kFbusModuleStates; ++i) {
        state_->addItem(QString::fromStdString(pages::FbusModuleStateName(i)));
    }
    state_->setEnabled(false);  // shows the module's state only
    sp->addWidget(state_);
    mg->addWidget(statePanel_, 2, 0, 1, 3);
    rxOverflow_ = Box(QStringLiteral("LB_FBusRxOvl"), module, 110);
    rxOverflow_->setText(QStringLiteral("RX Objects OVL"));
    txOverflow_ = Box(QStringLiteral("LB_FBusTxOvl"), module, 110);
    txOverflow_->setText(QStringLiteral("TX Objects OVL"));
    mg->addWidget(rxOverflow_, 3, 1);
    mg->addWidget(txOverflow_, 3, 2);
    messageLamp_ = Lamp(QStringLiteral("SH_FBusMessage"), module);
    commandLamp_ = Lamp(QStringLiteral("SH_FBusCommand"), module);
    messageText_ = Plain({}, module);
    messageText_->setObjectName(QStringLiteral("LB_FBusMsgStatus"));
    auto* msg = new QHBoxLayout();
    msg->addWidget(messageLamp_);
    msg->addWidget(commandLamp_);
    msg->addWidget(messageText_, 1);
    mg->addWidget(Plain(QStringLiteral("Message"), module), 4, 0);
    mg->addLayout(msg, 4, 1, 1, 2);
    top->addWidget(module);

    auto* params = new QGroupBox(QStringLiteral("Parameters"), this);
    auto* pg = new QGridLayout(params);
    clientId_ = Box(QStringLiteral("LB_FBusSlaveID"), params, 80);
    comPrm_ = Box(QStringLiteral("LB_FBusComPrm"), params, 80);
    comPrmText_ = Box(QStringLiteral("LB_FBusComPrmText"), params, 90);
    inputMask_ = Box(QStringLiteral("LB_FBusInputMask"), params, 80);
    pg->addWidget(Plain(QStringLiteral("Client ID"), params), 0, 0);
    pg->addWidget(clientId_, 0, 1);
    pg->addWidget(Plain(QStringLiteral("ComPrm"), params), 1, 0);
    pg->addWidget(comPrm_, 1, 1);
    pg->addWidget(comPrmText_, 1, 2);
    pg->addWidget(Plain(QStringLiteral("Input mask"), params), 2, 0);
    pg->addWidget(inputMask_, 2, 1);
    pg->setRowStretch(3, 1);
    top->addWidget(params);
    top->addStretch(1);
    // All six labels get the event filter: the four parameter boxes react to hover and click,
    // while the lamp and its caption react only to click.
    for (QLabel* clickable :
         {clientId_, comPrm_, comPrmText_, inputMask_, enableLamp_, enableCaption_}) {
        clickable->installEventFilter(this);
        clickable->setCursor(Qt::PointingHandCursor);
    }

    map_ = new QTableWidget(this);
    map_->setObjectName(QStringLiteral("SG_FBusMap"));
    map_->setColumnCount(pages::kFbusMapColumns);
    map_->verticalHeader()->hide();
    map_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    map_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row height is the font height plus 4 pixels.
    map_->verticalHeader()->setDefaultSectionSize(map_->fontMetrics().height() + 4);
    QStringList titles;
    const auto& columns = pages::FbusMapColumns();
    for (int c = 0; c < pages::kFbusMapColumns; ++c) {
        const auto& column = columns[static_cast<size_t>(c)];
        titles << QString::fromLatin1(column.title.data(), static_cast<int>(column.title.size()));
        map_->setColumnWidth(c, column.width);
    }
    map_->setHorizontalHeaderLabels(titles);
    outer->addWidget(map_, 1);
    diag_ = Plain({}, this);
    diag_->setObjectName(QStringLiteral("LB_FBusDiag"));
    outer->addWidget(diag_);
}

void FieldbusPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void FieldbusPageWidget::draw(const pages::FieldbusView& v) {
    if (v.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = v.revision;
    id_->setText(common::DeviceToQString(v.id));
    type_->setText(common::DeviceToQString(v.typeName));
    // idRed turns both the id and the type name red; otherwise they take the page's own text
    // colour, which undoes an earlier red.
    for (QLabel* label : {id_, type_}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText,
                     v.idRed ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        label->setPalette(pal);
    }
    SetBackground(enableLamp_, v.enableLamp);
    {
        // Blocking signals keeps the programmatic index change from emitting currentIndexChanged.
        const QSignalBlocker block(state_);
        state_->setCurrentIndex(v.moduleState);
    }
    SetBackground(statePanel_, v.modulePanel);
    SetBackground(rxOverflow_, v.rxOverflow);
    SetBackground(txOverflow_, v.txOverflow);
    SetBackground(messageLamp_, v.message.message);
    SetBackground(commandLamp_, v.message.command);
    messageText_->setText(common::DeviceToQString(v.message.text));
    clientId_->setText(common::DeviceToQString(v.clientId));
    comPrm_->setText(common::DeviceToQString(v.comPrm));
    comPrmText_->setText(common::DeviceToQString(v.comPrmText));
    inputMask_->setText(common::DeviceToQString(v.inputMask));
    diag_->setText(common::DeviceToQString(v.diag));
    // Items and column widths are rebuilt only when the number of map rows differs from the grid's
    // row count; setItem replaces any old items in those cells.
    if (map_->rowCount() != static_cast<int>(v.map.size())) {
        map_->setRowCount(static_cast<int>(v.map.size()));
        for (int r = 0; r < map_->rowCount(); ++r) {
            for (int c = 0; c < pages::kFbusMapColumns; ++c) {
                map_->setItem(r, c,
                              new QTableWidgetItem(common::DeviceToQString(
                                  v.map[static_cast<size_t>(r)][static_cast<size_t>(c)])));
            }
        }
        // Each column at least as wide as its widest text and its title, so
        // that no unit or label is cut ("0.1rpm", not "0....").
        // The cell's margins are those of the item delegate's text.
        const int margins =
            2 * (map_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, map_) + 1) + 4;
        const auto& columns = pages::FbusMapColumns();
        for (int c = 0; c < pages::kFbusMapColumns; ++c) {
            // Example: with a focus frame margin of 2, margins is 2 * 3 + 4 = 10, so a text 50
            // pixels wide needs a column of 60 unless the table's width or the header's size hint
            // is larger.
            int width = std::max(columns[static_cast<size_t>(c)].width,
                                 map_->horizontalHeader()->sectionSizeHint(c));
            for (int r = 0; r < map_->rowCount(); ++r) {
                width = std::max(
                    width,
                    map_->fontMetrics().horizontalAdvance(map_->item(r, c)->text()) + margins);
            }
            map_->setColumnWidth(c, width);
        }
    }
}

bool FieldbusPageWidget::eventFilter(QObject* watched, QEvent* event) {
    // Only labels are handled here; any other watched object goes straight to QWidget's filter.
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    // lamp is true for the enable lamp and its caption, which react to clicks but not to hover.
    const bool lamp = label == enableLamp_ || label == enableCaption_;
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
            // Entering a parameter label makes its text bold and hover coloured; leaving restores
            // normal weight and the page's own text colour.
            if (!lamp) {
                const bool over = event->type() == QEvent::Enter;
                QFont f = label->font();
                f.setBold(over);
                label->setFont(f);
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText,
                             over ? ColourOf(kHoverText) : palette().color(QPalette::WindowText));
                label->setPalette(pal);
            }
            break;
        case QEvent::MouseButtonPress: {
            if (lamp) {
                // Returning true consumes the press, so the label itself does nothing more with
                // it.
                post_([](pages::FieldbusPage& m) { m.EnableClicked(); });
                return true;
            }
            // Any label not matched earlier falls to kComPrm, so both the ComPrm value box and its
            // text box post the same field.
            const pages::FbusField field = label == clientId_    ? pages::FbusField::kClientId
                                           : label == inputMask_ ? pages::FbusField::kInputMask
                                                                 : pages::FbusField::kComPrm;
            post_([field](pages::FieldbusPage& m) { m.FieldClicked(field); });
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace mzt::ui
