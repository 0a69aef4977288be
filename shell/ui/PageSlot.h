// A page of the main window as the window sees it: a model that lives on
// the device side, a widget on the window side, and the copy of the model's
// view handed from one to the other. The window knows pages only through
// this interface; the program lists its pages in one table of PageEntry rows.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "shell/Shell.h"
#include "shell/ShellView.h"
#include "shell/ViewBoard.h"

namespace mzt::ui {

class MainWindow;

// What a page is built with, on the window thread before the device side
// starts.
struct PageContext {
    shell::Shell& shell;
    MainWindow& window;  // the parent of the page's dialogs
    QWidget* panel;      // the sheet the page's widget lies on
    // Runs a task on the device side.
    std::function<void(std::function<void()>)> post;
};

class PageSlot {
  public:
    virtual ~PageSlot() = default;

    // Device side: whether the model's view changed since it was last
    // published, and the hand-over of a copy.
    virtual bool Changed() const = 0;
    virtual void Publish() = 0;
    // Window side: draws the latest copy published.
    virtual void Draw(const shell::ShellView& shell) = 0;

    virtual QWidget* Widget() const = 0;
    // The page's enter, leave, refresh and cycle hooks for the scheduler.
    virtual shell::PageHooks Hooks() = 0;
    // The dictionary group of the widget's captions (0: none), and the
    // caption of `number` := `text`, returning the one it replaced (null
    // when the number names no control).
    virtual uint32_t CaptionGroup() const = 0;
    virtual QString ApplyCaption(uint32_t number, const QString& text) = 0;
};

// The part of a slot that knows its model: its view type and the copy.
template <class Model>
class ModelSlot : public PageSlot {
  public:
    using View = std::decay_t<decltype(std::declval<const Model&>().View())>;
    using Action = std::function<void(Model&)>;

    explicit ModelSlot(std::unique_ptr<Model> model) : model_(std::move(model)) {}

    // The model belongs to the device side.
    Model& model() const { return *model_; }
    // Window side: the latest copy of the view.
    View TakeView() { return board_.Take(); }
    // What a widget is given to read the latest copy.
    std::function<View()> Views() {
        return [this] { return board_.Take(); };
    }
    // What a widget is given to post its actions on the model.
    std::function<void(Action)> Actions(std::function<void(std::function<void()>)> post) {
        Model* model = model_.get();
        return [post = std::move(post), model](Action action) {
            post([model, action = std::move(action)] { action(*model); });
        };
    }

    bool Changed() const override { return Revision() != published_; }
    void Publish() override {
        published_ = Revision();
        board_.Publish(model_->View());
    }
    shell::PageHooks Hooks() override { return model_->Hooks(); }

  private:
    // A model that builds a tree besides its view counts both revisions
    // (each only grows, so the sum changes when either does).
    uint64_t Revision() const {
        if constexpr (requires(const Model& m) { m.TreeRevision(); }) {
            return model_->Revision() + model_->TreeRevision();
        } else if constexpr (requires(const Model& m) { m.Revision(); }) {
            return model_->Revision();
        } else {
            return model_->View().revision;
        }
    }

    std::unique_ptr<Model> model_;
    shell::ViewBoard<View> board_;
    uint64_t published_ = ~uint64_t{0};
};

// A page whose widget draws the model's view with `draw(view)`.
template <class Model, class PageWidget>
class PageSlotOf final : public ModelSlot<Model> {
  public:
    using ModelSlot<Model>::ModelSlot;

    void SetWidget(PageWidget* widget) { widget_ = widget; }
    PageWidget* widget() const { return widget_; }
    // What the widget shows of the shell's view besides its page's.
    void SetShellDraw(std::function<void(PageWidget&, const shell::ShellView&)> draw) {
        shellDraw_ = std::move(draw);
    }
    void SetCaptionGroup(uint32_t group) { captionGroup_ = group; }

    void Draw(const shell::ShellView& shell) override {
        if (shellDraw_) {
            shellDraw_(*widget_, shell);
        }
        widget_->draw(this->TakeView());
    }
    QWidget* Widget() const override { return widget_; }
    uint32_t CaptionGroup() const override { return captionGroup_; }
    QString ApplyCaption(uint32_t number, const QString& text) override {
        if constexpr (requires(PageWidget & w, uint32_t n, const QString& t) {
                          w.applyCaption(n, t);
                      }) {
            return widget_->applyCaption(number, text);
        } else {
            return {};
        }
    }

  private:
    PageWidget* widget_ = nullptr;
    std::function<void(PageWidget&, const shell::ShellView&)> shellDraw_;
    uint32_t captionGroup_ = 0;
};

// One row of the program's page table.
struct PageEntry {
    int page = -1;              // logical page number (shell/PageTable.h)
    const char* word = "page";  // the page in screenshot file names
    // The tab's caption before a dictionary names it: the built-in English
    // text of `captionNumber`, or else the tab's name ("RDV4").
    bool englishFirst = false;
    uint32_t captionNumber = 0;  // the dictionary number of the tab's caption
    // Makes the model and the widget (the widget on ctx.panel).
    std::function<std::unique_ptr<PageSlot>(const PageContext& ctx)> make;
};

}  // namespace mzt::ui
