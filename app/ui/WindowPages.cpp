/*
 * Builds the window's page table: each PageEntry holds the page id, the word used in screenshot
 * file names, whether its caption starts in English, a fixed 32-bit number and a factory. The
 * services are copied into the factories when the table is built, but a factory runs only later,
 * when it receives a PageContext with the shell, the window, the panel and the post function. Each
 * factory makes the page model from the shell and wraps it in a PageSlotOf slot. It then makes the
 * widget from that slot's Actions (bound to ctx.post) and Views, parented to ctx.panel, and
 * returns the slot.
 */
#include "app/ui/WindowPages.h"

#include <QMetaObject>
#include <filesystem>
#include <memory>
#include <utility>

#include "common/ui/ToolFileDialog.h"
#include "ethernet/ui/CSubPageWidget.h"
#include "limits/LimitValuePage.h"
#include "limits/LimitatorsPage.h"
#include "limits/MultiplexerPage.h"
#include "limits/ui/LimitValuePageWidget.h"
#include "limits/ui/LimitatorsPageWidget.h"
#include "limits/ui/MultiplexerPageWidget.h"
#include "pages/CardSlotsPage.h"
#include "pages/CurrentOutputsPage.h"
#include "pages/DisplayPage.h"
#include "pages/ErrorsPage.h"
#include "pages/FieldbusPage.h"
#include "pages/FreqInputsPage.h"
#include "pages/IoCardsPage.h"
#include "pages/ParametersPage.h"
#include "pages/ui/CardSlotsPageWidget.h"
#include "pages/ui/CurrentOutputsPageWidget.h"
#include "pages/ui/DisplayPageWidget.h"
#include "pages/ui/ErrorsPageWidget.h"
#include "pages/ui/FieldbusPageWidget.h"
#include "pages/ui/FreqInputsPageWidget.h"
#include "pages/ui/IntegratorsPageWidget.h"
#include "pages/ui/IoCardsPageWidget.h"
#include "pages/ui/ParametersPageWidget.h"
#include "sdcard/ui/SdCardPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"

namespace mzt::ui {

namespace {

// How a tab is captioned before a dictionary names it (PageEntry::englishFirst).
constexpr bool kEnglishFirst = true;
// The other caption order, used by the fieldbus, display, frequency input, current output and
// limit value rows.
constexpr bool kTabNameFirst = false;

// Shorthand for the slot type that pairs a page model with its widget.
template <class Model, class Widget>
using Slot = PageSlotOf<Model, Widget>;

// The usual page: its model made from the shell, its widget from the model's
// actions and views.
template <class Model, class Widget>
std::unique_ptr<PageSlot> PlainPage(const PageContext& ctx, uint32_t captionGroup = 0) {
    // The slot is made first because the widget's constructor needs the slot's Actions and Views;
    // the model is made from the shell alone.
    auto slot = std::make_unique<Slot<Model, Widget>>(std::make_unique<Model>(ctx.shell));
    slot->SetWidget(new Widget(slot->Actions(ctx.post), slot->Views(), ctx.panel));
    // The default 0 is kept by the card slots page; the display, frequency input and current
    // output rows pass their own group numbers.
    slot->SetCaptionGroup(captionGroup);
    return slot;
}

// "LOAD config" of a limit logic page chooses among the tool's files in the
// folder where "SAVE config" puts them.
std::function<QString()> ConfigChooser(MainWindow* window,
                                       std::function<std::string(std::string_view)> newConfigFile,
                                       const char* title, std::string_view prefix) {
    // The string_view prefix keeps no copy of its text, so what it views must last as long as the
    // returned chooser; the title pointer has the same rule.
    return [window, newConfigFile = std::move(newConfigFile), title, prefix] {
        // The sample file name is used only for its folder. With no newConfigFile function the
        // sample is empty, its parent path is empty too, and ChooseToolFile gets an empty folder.
        const std::string sample = newConfigFile ? newConfigFile(prefix) : std::string();
        const QString folder =
            QString::fromLocal8Bit(std::filesystem::path(sample).parent_path().c_str());
        // The prefix is converted with its explicit size, because a string_view need not end in a
        // null character.
        return common::ChooseToolFile(
            window, QString::fromLatin1(title), folder,
            QString::fromLatin1(prefix.data(), static_cast<int>(prefix.size())));
    };
}

}  // namespace

// Rows are pushed in table order. Each factory captures by value only the services its page needs,
// so the table does not depend on `services` once it is returned.
std::vector<PageEntry> WindowPages(const WindowPageServices& services) {
    std::vector<PageEntry> table;
    table.push_back(
        {shell::kPageParm, "parameters", kEnglishFirst, 0x00900021,
         [message = services.message](const PageContext& ctx) {
             MainWindow* window = &ctx.window;
             shell::Shell* shell = &ctx.shell;
             // The tree build shows its progress after each object;
             // the page's hooks switch the window's "_PRM" menu.
             auto processEvents = [shell] { shell->Publish(); };
             // Queued with the window as context, so the menu switch runs later in the window's
             // event loop instead of inside the hook's caller.
             auto findMenu = [window](bool on) {
                 QMetaObject::invokeMethod(
                     window, [window, on] { window->setFindObjectEnabled(on); },
                     Qt::QueuedConnection);
             };
             auto slot = std::make_unique<Slot<pages::ParametersPage, ParametersPageWidget>>(
                 std::make_unique<pages::ParametersPage>(ctx.shell, processEvents, findMenu));
             // The model sits on the heap, so this pointer stays valid after the slot is moved out
             // at the end; the object finder below captures it.
             pages::ParametersPage* model = &slot->model();
             model->SetMessage(message);
             slot->SetWidget(new ParametersPageWidget(*model, slot->Actions(ctx.post),
                                                      slot->Views(), ctx.panel));
             // The finder takes an unsigned key and passes it to ShowObject converted to int32_t.
             window->setObjectFinder(
                 [model](uint32_t key) { return model->ShowObject(static_cast<int32_t>(key)); });
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    // The limitators widget is built from the slot's Actions only, with no views; its LOAD chooser
    // looks in the folder of files made with the limitators prefix.
    table.push_back(
        {shell::kPageLmts, "limitators", kEnglishFirst, 0x00900027,
         [limits = services.limits](const PageContext& ctx) {
             auto slot = std::make_unique<Slot<limits::LimitatorsPage, LimitatorsPageWidget>>(
                 std::make_unique<limits::LimitatorsPage>(ctx.shell, limits));
             auto* widget = new LimitatorsPageWidget(slot->Actions(ctx.post), ctx.panel);
             widget->setChooseConfigFile(ConfigChooser(&ctx.window, limits.newConfigFile,
                                                       "Select limitators config file",
                                                       limits::kLmtsFilePrefix));
             slot->SetWidget(widget);
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    // Same shape as the limitators row, with the multiplexer widget, title and file prefix.
    table.push_back(
        {shell::kPageLMux, "multiplexer", kEnglishFirst, 0x00900028,
         [limits = services.limits](const PageContext& ctx) {
             auto slot = std::make_unique<Slot<limits::MultiplexerPage, MultiplexerPageWidget>>(
                 std::make_unique<limits::MultiplexerPage>(ctx.shell, limits));
             auto* widget = new MultiplexerPageWidget(slot->Actions(ctx.post), ctx.panel);
             widget->setChooseConfigFile(ConfigChooser(&ctx.window, limits.newConfigFile,
                                                       "Select multiplexer config file",
                                                       limits::kLmuxFilePrefix));
             slot->SetWidget(widget);
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    // The i-th limit value page takes word i, id kPageGw1 + i and number 0x00180013 + i; for
    // example i = 2 gives kPageGw1 + 2, "limit-value-3" and 0x00180015.
    static constexpr const char* kLimitValueWords[limits::kLimitValuePages] = {
        "limit-value-1", "limit-value-2", "limit-value-3", "limit-value-4"};
    for (int i = 0; i < limits::kLimitValuePages; ++i) {
        table.push_back(
            {shell::kPageGw1 + i, kLimitValueWords[i], kTabNameFirst,
             0x00180013 + static_cast<uint32_t>(i), [i](const PageContext& ctx) {
                 auto slot = std::make_unique<Slot<limits::LimitValuePage, LimitValuePageWidget>>(
                     std::make_unique<limits::LimitValuePage>(ctx.shell, i));
                 // The caption group comes from the page's layout, which the model gives for index
                 // i, rather than from a fixed number as in PlainPage.
                 const limits::LimitValueLayout& layout = slot->model().Layout();
                 slot->SetWidget(
                     new LimitValuePageWidget(layout, slot->Actions(ctx.post), ctx.panel));
                 slot->SetCaptionGroup(layout.textGroup);
                 return std::unique_ptr<PageSlot>(std::move(slot));
             }});
    }
    table.push_back(
        {shell::kPageCardSlot, "card-slots", kEnglishFirst, 0x00900023, [](const PageContext& ctx) {
             return PlainPage<pages::CardSlotsPage, CardSlotsPageWidget>(ctx);
         }});
    table.push_back(
        {shell::kPageErrors, "errors", kEnglishFirst, 0x00900022, [](const PageContext& ctx) {
             // The errors widget gets only the slot's Views, with no actions.
             auto slot = std::make_unique<Slot<pages::ErrorsPage, ErrorsPageWidget>>(
                 std::make_unique<pages::ErrorsPage>(ctx.shell));
             slot->SetWidget(new ErrorsPageWidget(slot->Views(), ctx.panel));
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    // The I/O card page gets the input dialog of the limit logic services, as the fieldbus row
    // below does.
    table.push_back({shell::kPageIoCards, "io-cards", kEnglishFirst, 0x00900020,
                     [input = services.limits.input](const PageContext& ctx) {
                         pages::IoCardsServices io;
                         io.input = input;
                         auto slot = std::make_unique<Slot<pages::IoCardsPage, IoCardsPageWidget>>(
                             std::make_unique<pages::IoCardsPage>(ctx.shell, std::move(io)));
                         slot->SetWidget(new IoCardsPageWidget(slot->Actions(ctx.post),
                                                               slot->Views(), ctx.panel));
                         return std::unique_ptr<PageSlot>(std::move(slot));
                     }});
    table.push_back(
        {shell::kPageFBus, "fieldbus", kTabNameFirst, 0x0018001A,
         [input = services.limits.input](const PageContext& ctx) {
             pages::FieldbusServices fieldbus;
             fieldbus.input = input;
             auto slot = std::make_unique<Slot<pages::FieldbusPage, FieldbusPageWidget>>(
                 std::make_unique<pages::FieldbusPage>(ctx.shell, std::move(fieldbus)));
             slot->SetWidget(
                 new FieldbusPageWidget(slot->Actions(ctx.post), slot->Views(), ctx.panel));
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    table.push_back(
        {shell::kPageDisplay, "display", kTabNameFirst, 0x00180018, [](const PageContext& ctx) {
             return PlainPage<pages::DisplayPage, DisplayPageWidget>(ctx, 0x0017);
         }});
    table.push_back({shell::kPageFreqInputs, "frequency-inputs", kTabNameFirst, 0x00180012,
                     [](const PageContext& ctx) {
                         return PlainPage<pages::FreqInputsPage, FreqInputsPageWidget>(ctx, 0x0011);
                     }});
    table.push_back({shell::kPageCurrentOutputs, "current-outputs", kTabNameFirst, 0x00180017,
                     [](const PageContext& ctx) {
                         return PlainPage<pages::CurrentOutputsPage, CurrentOutputsPageWidget>(
                             ctx, 0x0016);
                     }});
    table.push_back({shell::kPageCSub, "sub-module", kEnglishFirst, 0x00900024,
                     [csub = services.csub](const PageContext& ctx) {
                         // The services are copied so that the copy can get ctx.post, which is
                         // known only when the factory runs.
                         ethernet::CSubServices withPost = csub;
                         withPost.post = ctx.post;
                         // Read before the copy is moved into the model below; after that move the
                         // folder could not be taken from withPost.
                         const QString configFolder = QString::fromStdString(withPost.configFolder);
                         auto slot = std::make_unique<Slot<ethernet::CSubPage, CSubPageWidget>>(
                             std::make_unique<ethernet::CSubPage>(ctx.shell, std::move(withPost)));
                         auto* widget = new CSubPageWidget(slot->Actions(ctx.post), ctx.panel);
                         widget->setConfigFolder(configFolder);
                         slot->SetWidget(widget);
                         return std::unique_ptr<PageSlot>(std::move(slot));
                     }});
    table.push_back(
        {shell::kPageSdCard, "sd-card", kEnglishFirst, 0x00900025,
         [card = services.sdCard](const PageContext& ctx) {
             MainWindow* window = &ctx.window;
             shell::Shell* shell = &ctx.shell;
             // Both folders are converted from the local 8-bit encoding once, when the factory
             // runs, and captured by the two choosers.
             const QString dataFolder = QString::fromLocal8Bit(card.dataFolder.c_str());
             const QString loggerFolder = QString::fromLocal8Bit(card.loggerFolder.c_str());
             auto slot = std::make_unique<Slot<sdcard::SdCardPageModel, SdCardPageWidget>>(
                 std::make_unique<sdcard::SdCardPageModel>(ctx.shell, card));
             // The dump chooser's fourth argument, "SDC", plays the same part as the prefix in
             // ConfigChooser.
             auto* widget = new SdCardPageWidget(
                 slot->Actions(ctx.post), slot->Views(),
                 [window, dataFolder] {
                     return common::ChooseToolFile(window, QStringLiteral("Select dump file"),
                                                   dataFolder, QStringLiteral("SDC"));
                 },
                 ctx.panel);
             // Cancel asks the shell to stop.
             widget->setCancel([shell] { shell->RequestStop(); });
             widget->setChooseConfigFile([window, loggerFolder] {
                 return common::ChooseToolFile(window, QStringLiteral("Select logger config file"),
                                               loggerFolder, QStringLiteral("LOGCFG"));
             });
             slot->SetWidget(widget);
             // When this draw hook runs, the widget's busy state is set from the shell view's busy
             // flag.
             slot->SetShellDraw(
                 [](SdCardPageWidget& w, const shell::ShellView& view) { w.setBusy(view.busy); });
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    table.push_back(
        {shell::kPageDgrt, "integrators", kEnglishFirst, 0x00900026,
         [integrators = services.integrators](const PageContext& ctx) {
             // The integrators model is made from the shell and its own services, like the
             // PlainPage rows but with the extra argument.
             auto slot = std::make_unique<Slot<pages::IntegratorsPageModel, IntegratorsPageWidget>>(
                 std::make_unique<pages::IntegratorsPageModel>(ctx.shell, integrators));
             slot->SetWidget(
                 new IntegratorsPageWidget(slot->Actions(ctx.post), slot->Views(), ctx.panel));
             return std::unique_ptr<PageSlot>(std::move(slot));
         }});
    return table;
}

}  // namespace mzt::ui
