// The main window's page tabs: drawn by us so that each tab can carry a
// state colour, tabs can wrap into several rows, single tabs can be hidden,
// and a change of tab can be refused by the owner.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

namespace mzt::ui {

class TabStrip : public QWidget {
    Q_OBJECT
  public:
    explicit TabStrip(QWidget* parent = nullptr);

    int addTab(const QString& caption);
    int count() const { return static_cast<int>(tabs_.size()); }
    // A tab takes the room of the widest caption it ever had or may have
    // (see addAlternateCaption): when the language changes, no tab moves and
    // the row keeps its height, so nothing shifts under the pointer.
    void setCaption(int index, const QString& caption);
    QString caption(int index) const;
    // A caption the tab may show later (the other language's), to keep
    // room for.
    void addAlternateCaption(int index, const QString& caption);
    void setTabVisible(int index, bool visible);
    bool isTabVisible(int index) const;
    // Fill colour of a tab; an invalid colour paints the button face.
    void setTabColour(int index, const QColor& colour);
    QColor tabColour(int index) const;
    void setCurrent(int index);
    int current() const { return current_; }
    void setMultiRow(bool on);
    bool multiRow() const { return multiRow_; }
    // The next visible tab after `from` (step > 0) or before it (step < 0),
    // in tab order and round the row; `from` itself when no other one shows.
    int visibleNeighbour(int from, int step) const;
    // Index of the tab at a point, or -1.
    int tabAt(const QPoint& pos) const;
    QRect tabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  signals:
    // The user asks for another tab; the owner decides (setCurrent).
    void tabRequested(int index);
    // A double click anywhere on the tab row.
    void rowDoubleClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Tab {
        QString caption;
        bool visible = true;
        QColor colour;
        QRect rect;
        // Every caption the tab had or may have, for its room.
        QStringList room;
    };
    int layoutTabs(int width, bool apply);
    int tabWidth(const Tab& tab) const;
    int rowHeight() const;

    std::vector<Tab> tabs_;
    int current_ = -1;
    bool multiRow_ = true;
};

}  // namespace mzt::ui
