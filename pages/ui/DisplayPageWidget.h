// The display page: the two LCD lines with source, value and unit, the
// label texts, the contrast and brightness sliders, and the live copy of
// the LCD with its five keys, which are held down with the mouse.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "pages/DisplayPage.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace mzt::ui {

class BoundLineEdit;

// The LCD copy: 256 x 128 screen pixels drawn from the last picture read.
class LcdView : public QWidget {
    Q_OBJECT
  public:
    explicit LcdView(QWidget* parent = nullptr);
    void setPicture(const std::string& frame, bool inverted);
    const QImage& image() const { return image_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QImage image_;
};

// One front key: its indicator above its picture. A press anywhere on it
// holds the key; the key is let go on release, when the mouse leaves it or
// when it is hidden.
class RemoteKey : public QWidget {
    Q_OBJECT
  public:
    RemoteKey(int key, const QString& name, QWidget* parent = nullptr);
    int key() const { return key_; }
    bool held() const { return held_; }
    // Green while the device reports the key down, silver otherwise.
    void setLit(bool lit);
    QColor indicatorColour() const { return indicator_; }
    // Forgets a hold without telling (the page lets go of every key).
    void drop() {
        held_ = false;
        update();
    }
    QSize sizeHint() const override { return {64, 62}; }

  signals:
    void pressed(int key);
    void released(int key);

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void letGo();

    int key_;
    QString name_;
    bool held_ = false;
    QColor indicator_;
};

class DisplayPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::DisplayPage&)>)>;
    using ViewSource = std::function<pages::DisplayView()>;

    DisplayPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);
    ~DisplayPageWidget() override;

    void sync();
    void draw(const pages::DisplayView& view);
    // Dictionary texts 0x00170000 .. 0x00170026.
    // Sets the caption of dictionary number `number`; returns the text it
    // replaces (null when the number names no control here).
    QString applyCaption(uint32_t number, const QString& text);

    // For tests and screenshots.
    QGroupBox* lineGroup(int line) const { return lines_[static_cast<size_t>(line)].box; }
    QComboBox* sourceChooser(int line) const { return lines_[static_cast<size_t>(line)].source; }
    QLineEdit* value(int line) const { return lines_[static_cast<size_t>(line)].value; }
    QLabel* unit(int line) const { return lines_[static_cast<size_t>(line)].unit; }
    BoundLineEdit* label(int i) const { return labels_[static_cast<size_t>(i)]; }
    QLabel* caption(uint32_t number) const;
    QSlider* contrast() const { return contrast_.slider; }
    QSlider* brightness() const { return brightness_.slider; }
    QLabel* contrastText() const { return contrast_.text; }
    LcdView* lcd() const { return lcd_; }
    RemoteKey* key(int k) const { return keys_[static_cast<size_t>(k)]; }

  protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    struct Line {
        QGroupBox* box = nullptr;
        QComboBox* source = nullptr;
        QLineEdit* value = nullptr;
        QLabel* unit = nullptr;
    };
    struct Level {
        QSlider* slider = nullptr;
        QLabel* minimum = nullptr;
        QLabel* maximum = nullptr;
        QLabel* text = nullptr;
    };
    void buildLine(int line, QWidget* parent);
    Level buildLevel(uint32_t caption, QWidget* parent, bool brightness);
    // Every held key goes up, on the device too.
    void releaseKeys();

    Post post_;
    ViewSource views_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    uint64_t drawnFrame_ = ~uint64_t{0};
    std::array<Line, pages::kDisplayLines> lines_{};
    std::array<BoundLineEdit*, pages::kDisplayLabels> labels_{};
    QGroupBox* general_ = nullptr;
    Level contrast_;
    Level brightness_;
    LcdView* lcd_ = nullptr;
    QLabel* activity_ = nullptr;
    std::array<RemoteKey*, pages::kDisplayKeys> keys_{};
    std::map<uint32_t, QLabel*> captions_;
    QMetaObject::Connection appState_;
    QMetaObject::Connection focusWindow_;
};

}  // namespace mzt::ui
