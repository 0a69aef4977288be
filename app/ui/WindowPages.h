// The pages of the program's window: one row each, in one table. A new page
// is its model, its widget and a row in WindowPages().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ethernet/CSubPage.h"
#include "limits/LimitPageServices.h"
#include "pages/IntegratorsPage.h"
#include "sdcard/SdCardPage.h"
#include "shell/ui/PageSlot.h"

namespace mzt::ui {

// The dialogs, folders and files the pages use.
struct WindowPageServices {
    // The message dialog of the parameter page.
    std::function<int(const std::string& text, int kind, int buttons)> message;
    // The limit logic pages'; the input dialog also asks the I/O card and
    // fieldbus pages' values.
    limits::LimitPageServices limits;
    ethernet::CSubServices csub;
    sdcard::SdCardServices sdCard;
    pages::IntegratorsServices integrators;
};

std::vector<PageEntry> WindowPages(const WindowPageServices& services);

}  // namespace mzt::ui
