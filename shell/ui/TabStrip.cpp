/*
 * Draws the page tabs itself and lays them out, wrapping into rows when multi-row mode is on. A
 * tab's width comes from the widest caption in its room list, and the row height from the caption
 * with the most lines. layoutTabs either stores tab rectangles (apply) or only measures them;
 * heightForWidth, sizeHint and minimumSizeHint use the measuring form. Clicks, arrow keys and the
 * window-wide Ctrl shortcuts never change the current tab: they emit tabRequested, and the owner
 * answers with setCurrent. Changes to caption, visibility or row mode re-run the layout and call
 * updateGeometry.
 */
#include "shell/ui/TabStrip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOption>
#include <algorithm>

namespace mzt::ui {

TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
    // The row gets the height its tabs need at its width (heightForWidth);
    // its minimum is what they need at its narrowest, so that the window's
    // minimum does not depend on the width it had last.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the parent layout ask heightForWidth, so a narrower strip can get the taller height its
    // extra rows need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
    // Anywhere in the window: Ctrl+Tab and Ctrl+PgDown ask for the next
    // visible page, Ctrl+Shift+Tab and Ctrl+PgUp for the one before.
    const auto shortcut = [this](QKeySequence key, int step) {
        auto* s = new QShortcut(key, this);
        connect(s, &QShortcut::activated, this, [this, step] {
            const int next = visibleNeighbour(current_, step);
            if (next != current_) {
                emit tabRequested(next);
            }
        });
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1);
    // Shift+Tab arrives as Key_Backtab, and Ctrl+Shift+Tab can be reported with or without the
    // Shift modifier, so both forms are registered.
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}

int TabStrip::visibleNeighbour(int from, int step) const {
    const int n = count();
    if (n == 0 || step == 0) {
        return from;
    }
    int at = from;
    // At most n moves: a full circle with no other visible tab ends back at `from` (returned there
    // if visible, else after the loop).
    for (int moved = 0; moved < n; ++moved) {
        // The double modulo keeps the index in 0..n-1 when stepping backwards: with n = 4 and at =
        // 0, step -1 gives ((-1 % 4) + 4) % 4 = 3.
        at = ((at + (step > 0 ? 1 : -1)) % n + n) % n;
        if (tabs_[static_cast<size_t>(at)].visible) {
            return at;
        }
    }
    return from;
}

void TabStrip::keyPressEvent(QKeyEvent* event) {
    // The arrow keys move along the row while it has the focus.
    int step = 0;
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) {
        step = 1;
    } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) {
        step = -1;
    }
    // Only bare arrow keys move; with any modifier, or for any other key, the base class handles
    // the event.
    if (step == 0 || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int next = visibleNeighbour(current_, step);
    if (next != current_) {
        emit tabRequested(next);
    }
    event->accept();
}

int TabStrip::addTab(const QString& caption) {
    // The room list starts with the first caption. The layout is applied at the current width so
    // that the new tab gets its rectangle at once.
    tabs_.push_back({caption, true, QColor(), QRect(), {caption}});
    layoutTabs(width(), true);
    updateGeometry();
    update();
    return count() - 1;
}

void TabStrip::setCaption(int index, const QString& caption) {
    if (index < 0 || index >= count() || tabs_[index].caption == caption) {
        return;
    }
    tabs_[index].caption = caption;
    // Room only grows: old captions stay in the list, so the tab never narrows after a change of
    // language.
    if (!tabs_[index].room.contains(caption)) {
        tabs_[index].room << caption;
    }
    layoutTabs(width(), true);
    updateGeometry();
    update();
}

void TabStrip::addAlternateCaption(int index, const QString& caption) {
    if (index < 0 || index >= count() || tabs_[index].room.contains(caption)) {
        return;
    }
    tabs_[index].room << caption;
    layoutTabs(width(), true);
    updateGeometry();
    update();
}

QString TabStrip::caption(int index) const {
    return index >= 0 && index < count() ? tabs_[index].caption : QString();
}

void TabStrip::setTabVisible(int index, bool visible) {
    if (index < 0 || index >= count() || tabs_[index].visible == visible) {
        return;
    }
    tabs_[index].visible = visible;
    layoutTabs(width(), true);
    updateGeometry();
    update();
}

bool TabStrip::isTabVisible(int index) const {
    return index >= 0 && index < count() && tabs_[index].visible;
}

void TabStrip::setTabColour(int index, const QColor& colour) {
    if (index < 0 || index >= count() || tabs_[index].colour == colour) {
        return;
    }
    tabs_[index].colour = colour;
    update(tabs_[index].rect);
}

QColor TabStrip::tabColour(int index) const {
    return index >= 0 && index < count() ? tabs_[index].colour : QColor();
}

void TabStrip::setCurrent(int index) {
    if (index == current_) {
        return;
    }
    current_ = index;
    update();
}

void TabStrip::setMultiRow(bool on) {
    if (multiRow_ == on) {
        return;
    }
    multiRow_ = on;
    layoutTabs(width(), true);
    updateGeometry();
    update();
}

int TabStrip::rowHeight() const {
    // Every row is as high as the caption with the most lines needs.
    int lines = 1;
    for (const Tab& tab : tabs_) {
        if (!tab.visible) {
            continue;
        }
        for (const QString& caption : tab.room) {
            // Counts lines by newlines, so "A\nB" counts as 2. Hidden tabs are skipped, so hiding
            // the only two-line tab lowers every row.
            lines = std::max(lines, static_cast<int>(caption.count(QLatin1Char('\n'))) + 1);
        }
    }
    const QFontMetrics fm = fontMetrics();
    // The extra 10 px is padding around the text.
    return fm.height() + (lines - 1) * fm.lineSpacing() + 10;
}

int TabStrip::tabWidth(const Tab& tab) const {
    // The widest line, in the bold face of the current tab.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int widest = 0;
    for (const QString& caption : tab.room) {
        for (const QString& line : caption.split(QLatin1Char('\n'))) {
            widest = std::max(widest, fm.horizontalAdvance(line));
        }
    }
    // Adds 20 px of side padding: a widest line of 60 px gives a tab 80 px wide.
    return widest + 20;
}

int TabStrip::layoutTabs(int width, bool apply) {
    const int h = rowHeight();
    int x = 0;
    int row = 0;
    bool any = false;
    for (Tab& tab : tabs_) {
        if (!tab.visible) {
            if (apply) {
                tab.rect = QRect();
            }
            continue;
        }
        const int w = tabWidth(tab);
        // A tab starting a row (x == 0) is never wrapped, so each row holds at least one tab even
        // when it is wider than `width`. Example: three 80 px tabs at width 200 sit at x 0 and 80,
        // and the third (160 + 80 > 200) starts row 1, giving 2 rows. Without multiRow_ everything
        // stays on row 0 and may run past the width.
        if (multiRow_ && x > 0 && x + w > width) {
            x = 0;
            ++row;
        }
        if (apply) {
            tab.rect = QRect(x, row * h, w, h);
        }
        x += w;
        any = true;
    }
    // With no visible tab the strip still keeps one row's height.
    return any ? (row + 1) * h : h;
}

QRect TabStrip::tabRect(int index) const {
    return index >= 0 && index < count() ? tabs_[index].rect : QRect();
}

int TabStrip::heightForWidth(int width) const {
    // With apply false, layoutTabs changes no tab, which is why this const method can call it
    // through const_cast.
    return const_cast<TabStrip*>(this)->layoutTabs(width, false);
}

QSize TabStrip::sizeHint() const {
    int w = 0;
    for (const Tab& tab : tabs_) {
        if (tab.visible) {
            w += tabWidth(tab);
        }
    }
    // All tabs in one row; the rows a narrower strip needs come from
    // heightForWidth. A hint that followed the current width would raise
    // the window's minimum height each time the window is made narrower.
    return {w, heightForWidth(w)};
}

QSize TabStrip::minimumSizeHint() const {
    // At least 100 px, so the minimum height is the height needed at that width and does not
    // depend on the last width the window had.
    const int narrowest = std::max(100, minimumWidth());
    return {narrowest, heightForWidth(narrowest)};
}

int TabStrip::tabAt(const QPoint& pos) const {
    for (int i = 0; i < count(); ++i) {
        if (tabs_[i].visible && tabs_[i].rect.contains(pos)) {
            return i;
        }
    }
    return -1;
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    // Rectangles are recomputed for the new width first. If the number of rows changed, the height
    // no longer matches and the layout is asked again.
    const int needed = layoutTabs(width(), true);
    QWidget::resizeEvent(event);
    if (needed != height()) {
        updateGeometry();  // the rows changed: ask the layout for another height
    }
}

void TabStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    for (int i = 0; i < count(); ++i) {
        const Tab& tab = tabs_[i];
        if (!tab.visible || tab.rect.isEmpty()) {
            continue;
        }
        // The fill is inset 1 px on the left, right and top; the text is drawn 2 px lower.
        const QRect fill = tab.rect.adjusted(1, 1, -1, 0);
        p.fillRect(fill, tab.colour.isValid() ? tab.colour : face);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(fill.adjusted(0, 0, -1, -1));
        if (i == current_) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawLine(fill.bottomLeft() + QPoint(1, -1), fill.bottomRight() + QPoint(-1, -1));
        }
        QFont f = font();
        // Bold only in multi-row mode; tabWidth reserves the bold width either way.
        f.setBold(i == current_ && multiRow_);
        p.setFont(f);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(fill.adjusted(0, 2, 0, 2), Qt::AlignCenter, tab.caption);
    }
}

void TabStrip::mousePressEvent(QMouseEvent* event) {
    // Any button can select a tab. A press on the current tab or on empty space emits nothing.
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && index != current_) {
        emit tabRequested(index);
    }
}

void TabStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Fires anywhere on the strip, not only on a tab; the press that precedes it may already
        // have requested a tab.
        emit rowDoubleClicked();
    }
}

}  // namespace mzt::ui
