/*
 * Lays out the card slot page as a scrolled grid: captions in column 0, one chooser per slot
 * column in row 0, and fixed-font selectable labels beneath each chooser. A user's choice is
 * posted to the page model through post_ as SlotChosen(col, item). sync() pulls a view through
 * views_ and draws it. draw() skips views whose revision it has already drawn, sets each chooser
 * without emitting signals, and fills the labels.
 */
#include "pages/ui/CardSlotsPageWidget.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/ui/DeviceText.h"

namespace mzt::ui {

CardSlotsPageWidget::CardSlotsPageWidget(Post post, ViewSource views, QWidget* parent)
    : QWidget(parent), post_(std::move(post)), views_(std::move(views)) {
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto* grid = new QGridLayout(inner);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    QStringList items;
    for (const std::string& item : pages::CardSlotItems()) {
        items << QString::fromStdString(item);
    }
    const auto& captions = pages::CardSlotCaptions();
    // Captions take rows 1..kSlotTextCount, under the choosers' row 0.
    for (int row = 0; row < pages::kSlotTextCount; ++row) {
        const std::string_view c = captions[static_cast<size_t>(row)];
        auto* caption =
            new QLabel(QString::fromLatin1(c.data(), static_cast<int>(c.size())), inner);
        caption->setTextFormat(Qt::PlainText);
        grid->addWidget(caption, row + 1, 0);
    }
    for (int col = 0; col < pages::kCardSlotColumns; ++col) {
        auto* chooser = new QComboBox(inner);
        chooser->setObjectName(QStringLiteral("CBX_CardSlot%1").arg(col));
        chooser->addItems(items);
        grid->addWidget(chooser, 0, col + 1);
        choosers_[static_cast<size_t>(col)] = chooser;
        // activated is emitted only for user choices, so drawing a view never posts a choice back.
        connect(chooser, &QComboBox::activated, this, [this, col](int item) {
            post_([col, item](pages::CardSlotsPage& m) { m.SlotChosen(col, item); });
        });
        for (int row = 0; row < pages::kSlotTextCount; ++row) {
            auto* text = new QLabel(inner);
            text->setTextFormat(Qt::PlainText);
            text->setFont(fixed);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setFrameShape(QFrame::StyledPanel);
            text->setMinimumWidth(180);
            grid->addWidget(text, row + 1, col + 1);
            texts_[static_cast<size_t>(col)][static_cast<size_t>(row)] = text;
        }
        grid->setColumnStretch(col + 1, 1);
    }
    // The extra stretch row below the last text row keeps the grid at the top when the page is
    // tall.
    grid->setRowStretch(pages::kSlotTextCount + 1, 1);
}

void CardSlotsPageWidget::sync() {
    if (views_) {
        draw(views_());
    }
}

void CardSlotsPageWidget::draw(const pages::CardSlotsView& view) {
    // An unchanged revision skips all widget updates.
    if (view.revision == drawnRevision_) {
        return;
    }
    drawnRevision_ = view.revision;
    // The view's columns and texts are used as indices into choosers_ and texts_, so they must not
    // exceed kCardSlotColumns and kSlotTextCount.
    for (size_t col = 0; col < view.columns.size(); ++col) {
        const pages::CardSlotColumn& c = view.columns[col];
        {
            // Keeps the programmatic selection from emitting the chooser's change signals.
            const QSignalBlocker block(choosers_[col]);
            choosers_[col]->setCurrentIndex(c.selected);
        }
        for (size_t row = 0; row < c.texts.size(); ++row) {
            texts_[col][row]->setText(common::DeviceToQString(c.texts[row]));
        }
    }
}

}  // namespace mzt::ui
