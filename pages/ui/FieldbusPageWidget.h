// The fieldbus page: the module box (identity, enable lamp, module state,
// overflow and message indicators), the three parameter fields, and the
// data map grid. Clicks on the fields and the lamp go to the model.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

#include "pages/FieldbusPage.h"

// Forward declarations are enough because the header holds only pointers to these widgets.
class QComboBox;
class QFrame;
class QLabel;
class QTableWidget;

namespace mzt::ui {

// Fieldbus page widget; its child widgets are parented to it or its group boxes, and the accessors
// expose them.
class FieldbusPageWidget : public QWidget {
    Q_OBJECT
  public:
    using Post = std::function<void(std::function<void(pages::FieldbusPage&)>)>;
    using ViewSource = std::function<pages::FieldbusView()>;

    // post hands a closure to be run on the FieldbusPage model; views supplies the current view
    // whenever sync is called.
    FieldbusPageWidget(Post post, ViewSource views, QWidget* parent = nullptr);

    // Pulls a view from the view source and draws it; does nothing when no source was given.
    void sync();
    void draw(const pages::FieldbusView& view);

    QLabel* idText() const { return id_; }
    QLabel* typeName() const { return type_; }
    QLabel* enableLamp() const { return enableLamp_; }
    QLabel* enableCaption() const { return enableCaption_; }
    QComboBox* moduleState() const { return state_; }
    QLabel* clientId() const { return clientId_; }
    QLabel* comPrm() const { return comPrm_; }
    QLabel* comPrmText() const { return comPrmText_; }
    QLabel* inputMask() const { return inputMask_; }
    QLabel* messageText() const { return messageText_; }
    QLabel* diag() const { return diag_; }
    QTableWidget* map() const { return map_; }

  protected:
    // Watches the four parameter boxes, the enable lamp and its caption, as installed by the
    // constructor.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Post post_;
    ViewSource views_;
    // Starts at all ones so that the first draw normally proceeds; afterwards it holds the
    // revision of the last view drawn.
    uint64_t drawnRevision_ = ~uint64_t{0};
    QLabel* id_ = nullptr;
    QLabel* type_ = nullptr;
    QLabel* enableLamp_ = nullptr;
    QLabel* enableCaption_ = nullptr;
    QFrame* statePanel_ = nullptr;
    QComboBox* state_ = nullptr;
    QLabel* rxOverflow_ = nullptr;
    QLabel* txOverflow_ = nullptr;
    QLabel* messageLamp_ = nullptr;
    QLabel* commandLamp_ = nullptr;
    QLabel* messageText_ = nullptr;
    QLabel* clientId_ = nullptr;
    QLabel* comPrm_ = nullptr;
    QLabel* comPrmText_ = nullptr;
    QLabel* inputMask_ = nullptr;
    QLabel* diag_ = nullptr;
    QTableWidget* map_ = nullptr;
};

}  // namespace mzt::ui
