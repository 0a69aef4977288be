// The communication sub-module page: module state and clock, the Ethernet
// status word and lamps, the Ethernet configuration with its mail texts,
// and the device list. It draws the model's published view and posts the
// user's actions to the model on the device side.
#pragma once

#include <QLabel>
#include <QMap>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "ethernet/CSubPage.h"

class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mzt::ui {

class Lamp;

// A value text that is also a button: blue and bold under the mouse.
class ButtonLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ButtonLabel(QWidget* parent = nullptr);
  signals:
    void clicked(Qt::MouseButton button);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class CSubPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(ethernet::CSubPage&)>)>;

    CSubPageWidget(Post post, QWidget* parent = nullptr);
    void draw(const ethernet::CSubView& view);
    // Where LOAD starts its file chooser.
    void setConfigFolder(const QString& folder) { configFolder_ = folder; }

    // For tests and screenshots.
    QLabel* label(const QString& name) const { return labels_.value(name); }
    QLineEdit* smtpEdit(int which) const { return smtp_[static_cast<size_t>(which)]; }
    QTableWidget* devices() const { return devices_; }
    QGroupBox* ethernetPanel() const { return ethernetBox_; }
    QGroupBox* configPanel() const { return configBox_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ButtonLabel* addValue(QWidget* box, QGridLayout* grid, int row, int col, const char* caption,
                         const char* name);
    void setLabel(const char* name, const std::string& text,
                  shell::Colour colour = shell::kColourWindowText);

    Post post_;
    QString configFolder_;
    uint64_t drawnRevision_ = ~uint64_t{0};
    uint64_t passwordShown_ = ~uint64_t{0};
    bool passwordTyped_ = false;
    QMap<QString, QLabel*> labels_;
    std::array<QLineEdit*, ethernet::SmtpTexts::kCount> smtp_{};
    std::array<Lamp*, ethernet::kLampCount> lamps_{};
    QGroupBox* moduleBox_ = nullptr;
    QGroupBox* ethernetBox_ = nullptr;
    QGroupBox* configBox_ = nullptr;
    QGroupBox* devicesBox_ = nullptr;
    QTableWidget* devices_ = nullptr;
    std::vector<QWidget*> busyControls_;
};

}  // namespace mzt::ui
