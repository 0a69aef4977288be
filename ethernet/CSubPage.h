// The communication sub-module page (logical page 14) without its widgets:
// the module's status block with clock, battery, memory and the Ethernet
// status word and lamps; the Ethernet configuration; the device list of the
// discovery; the module actions and the dump. Runs on the device thread;
// the widget draws CSubView and posts the user's actions here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "ethernet/Discovery.h"
#include "ethernet/NetConfigSession.h"
#include "link/UdpSocket.h"
#include "shell/Colours.h"
#include "shell/Shell.h"

namespace mzt::ethernet {

inline constexpr uint16_t kStatusBlock = 16;

// Lamps of the Ethernet status word, in this order.
enum Lamp : int {
    kLampLink,
    kLampSock,
    kLampDhcp,
    kLampNtp,
    kLampSmtp,
    kLampAlarm,
    kLampSave,
    kLampBcastRx,
    kLampBcastTx,
    kLampCount
};
inline constexpr std::array<std::string_view, kLampCount> kLampCaptions = {
    "LINK", "SOCK", "DHCP", "NTP", "SMTP", "ALM", "SAVE", "bc(RX)", "bc(TX)"};
inline constexpr shell::Colour kLampGrey = 0x808080;

// The lamp colours a status word sets.
std::array<shell::Colour, kLampCount> LampColours(uint32_t statusWord);
// "00-01-40-02".
std::string StatusWordText(uint32_t statusWord);
// "1.0d", "1.1h", "10.0min", "59s".
std::string SecondsText(uint32_t seconds);
// The status listing: rule, the word, one line per bit, rule.
std::vector<std::string> StatusListing(uint32_t statusWord);

struct CSubView {
    bool ethernetPanels = false;
    shell::Colour ethernetPanelColour = shell::kColourButtonFace;
    std::string version;
    shell::Colour versionColour = shell::kColourWindowText;
    std::string diag;
    std::string timePowCon;
    std::string rtc;
    shell::Colour rtcColour = shell::kColourWindowText;
    std::string debug;
    std::string stampAsc;
    shell::Colour stampColour = shell::kColourWindowText;
    std::string stampDos;
    std::string battery;
    shell::Colour batteryColour = shell::kColourWindowText;
    std::string enetErrors;
    std::string calibration;
    std::string resetCount;
    std::string bindCount;
    std::string nvr;
    shell::Colour nvrColour = shell::kColourWindowText;
    std::string statusWord;
    std::array<shell::Colour, kLampCount> lamps{};
    // The Ethernet configuration as shown; the password edit shows
    // `passwordLength` asterisks, renewed whenever `passwordShown` changes.
    NetConfigShown config;
    size_t passwordLength = 0;
    uint64_t passwordShown = 0;
    // The device list.
    std::vector<DeviceRow> devices;
    bool busy = false;
    uint64_t revision = 0;
};

struct CSubServices {
    // Message dialog: text, kind, buttons; the answer.
    std::function<int(const std::string& text, int kind, int buttons)> message;
    // Input dialog: title, prompt, text; true on OK.
    std::function<bool(const std::string& title, const std::string& prompt, std::string& text)>
        input;
    std::function<common::DateTime()> localNow = common::LocalNow;
    // Runs a task on the device thread (datagrams are handed over with it).
    std::function<void(std::function<void()>)> post;
    std::string configFolder;
    // Where discovery listens and where its query goes; the query target
    // is a setting so that a test run never broadcasts.
    std::string listenAddress = "0.0.0.0";
    // Empty: no query is sent.
    std::string discoveryTarget;
    ScrambleKey scrambleKey = DefaultScrambleKey();
    std::function<void(const std::string& path)> written;
    // Lets `ms` pass while events are processed.
    std::function<void(uint32_t ms)> wait;
};

class CSubPage {
  public:
    CSubPage(shell::Shell& shell, CSubServices services);
    ~CSubPage();

    shell::PageHooks Hooks();
    const CSubView& View() const { return view_; }
    uint64_t Revision() const { return view_.revision; }

    // ---- hooks ----
    void Enter();
    void Refresh();
    void Leave() { pageLeft_ = true; }
    void Clear();
    bool PageLeft() const { return pageLeft_; }

    // ---- the configuration ----
    NetConfigSession& Config() { return *config_; }
    // A click on a field label: `control` names it ("LB_ENetNtpPort" ...).
    void FieldClicked(std::string_view control);
    // A click on a related parameter's label (3700, 3800, 3810, 3815, 3816, 3820).
    void ParameterClicked(uint16_t number);
    void SmtpEnter(int which, std::string_view text);
    void PasswordEnterUnchanged();
    void Save();
    // LOAD pressed, before the file chooser opens.
    void LoadAsked();
    // The chosen file; empty when nothing was chosen.
    void Load(const std::string& path);

    // ---- discovery ----
    void StartDiscovery();
    void Inject();
    void OnDatagram(const Datagram& d);
    uint16_t ListenPort() const { return listener_.Port(); }

    // ---- the module ----
    void SyncModuleClock();
    void NvrConfirm();
    void NvrClear();
    void Dump();
    void StatusWordClicked();
    void ModuleAction(uint16_t action);
    void DefaultConfig();
    // These ask first.
    void Reset();
    void RestartStack();
    void NvrClearAsked();
    void KillNvr();
    void AlarmClicked(int times);
    void SmtpTrigger();
    void Announce();
    void BroadcastTx();
    void BroadcastRx();

  private:
    void ReadStatus(std::string& block);
    void ShowStatus(const std::string& block);
    void ReadNetConfig();
    void Log(const std::string& line) { shell_.LogLine(line); }
    void Play(int sound) { shell_.PlaySound(sound); }
    void Changed() { ++view_.revision; }
    void TakeConfig();
    bool Confirmed(const std::string& question);
    // The busy lock, shown at once (the page's controls are disabled).
    void Busy(bool on);
    // Busy(true) for as long as it lives, then Busy(false).
    class BusyHold {
      public:
        explicit BusyHold(CSubPage& page) : page_(page) { page_.Busy(true); }
        ~BusyHold() { page_.Busy(false); }
        BusyHold(const BusyHold&) = delete;
        BusyHold& operator=(const BusyHold&) = delete;

      private:
        CSubPage& page_;
    };

    shell::Shell& shell_;
    CSubServices services_;
    CSubView view_;
    std::unique_ptr<NetConfigSession> config_;
    DeviceGrid grid_;
    UdpListener listener_;
    bool listenerBound_ = false;
    uint16_t boundPort_ = 0;
    bool pageLeft_ = true;
    bool nvrLost_ = false;
    uint32_t statusWord_ = 0;
};

}  // namespace mzt::ethernet
