// What the main window shows, as plain values. The shell core changes it;
// the window draws it after every tick and user action. Nothing here is Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/Colours.h"
#include "shell/Settings.h"
#include "shell/StatusTexts.h"
#include "shell/SubWindows.h"

namespace mzt::shell {

struct ShellView {
    // Header: the device selector and the connection lamp.
    std::vector<std::string> deviceItems;
    int deviceSelected = 0;
    Colour connectLamp = kRgbRed;

    // Page control.
    std::array<int, kPageCount> tabState{};
    std::array<bool, kPageCount> tabShown{};
    int activeTab = 0;
    bool parmTabEnabled = false;
    bool ethernetPanels = false;
    bool welcomeOpen = false;

    // Pages taken into sub-windows, in table order, and the pages
    // remembered at the last disconnect.
    std::vector<SubWindowEntry> subWindows;
    std::vector<int> subWindowBackup;

    // Status bar panels 0..4 and the progress bar drawn into panel 4.
    std::array<std::string, 5> panels{"----", "", "", "", ""};
    bool progressBar = false;
    int64_t progressMax = 0;
    int64_t progressPos = 0;

    // The note beside the panels (Shell::ShowNote); empty: none.
    std::string note;

    // Busy lock: controls that start device operations are disabled.
    bool busy = false;

    // The system page's device part, filled by the connection manager.
    std::string deviceInfo;
    std::string nickname;
    std::string servicePin;
    std::string oemPin;
    Colour servicePinColour = kColourWindowText;
    Colour oemPinColour = kColourWindowText;
    bool deviceGroupEnabled = false;
    bool deviceGroupsShown = false;  // basic settings, device group, operating mode
    bool extrasShown = false;        // identify and factory default panel
    bool restartShown = false;
    // Raised each time the identify button should take the focus; the window
    // serves each request once.
    uint32_t focusIdentify = 0;
    ErrorBox errorBox;
    bool errorBoxEnabled = false;
    LampColours statusLamp = DisconnectedLampColours();
    std::string operatingTime;
    std::string upTime;
    std::string temperature0;
    std::string temperature1;

    // The file "Open last file" opens: the last file a page wrote, or the log
    // file after a log switch (Shell::SetLastDataFile).
    std::string lastDataFile;

    // Bumped on every change the window must redraw.
    uint64_t revision = 0;
};

}  // namespace mzt::shell
