/*
 * Backs the communication sub-module page on the device thread. Each status read is decoded into
 * CSubView text, colours and lamps, and view_.revision rises on every change so the widget can
 * tell when to redraw. Configuration edits go through a NetConfigSession whose callbacks lead back
 * into this page and the shell; after each edit TakeConfig copies the session's shown state into
 * the view. Discovery binds a UdpListener whose datagrams are posted to the device thread, fed to
 * DeviceGrid, and copied into the view as rows. Module actions send link commands and answer only
 * with a sound, leaving the displayed state to the next Refresh.
 */
#include "ethernet/CSubPage.h"

#include <algorithm>

#include "common/EscapeText.h"
#include "common/Format.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "common/ThreadRole.h"
#include "link/Commands.h"
#include "link/ParameterAccess.h"
#include "shell/DialogRules.h"
#include "shell/SystemPageModel.h"

namespace mzt::ethernet {

namespace {

// ReadStatus pads shorter blocks with zeros up to this size.
constexpr size_t kStatusMinimum = 5;
constexpr uint8_t kNvrRead = 80;
constexpr uint8_t kNvrWrite = 88;
constexpr uint8_t kNvrAnnounce = 16;
constexpr uint8_t kNvrKill = 17;
// Block i is read with kNvrRead + i and written with kNvrWrite + i, for kNvrBlocks blocks of
// kNvrBlock bytes each.
constexpr size_t kNvrBlock = 32;
constexpr int kNvrBlocks = 8;
constexpr uint32_t kAlarmGapMs = 500;

// Reads `width` bytes little-endian from `at`, and bytes past the end count as zero. For example,
// bytes 34 12 read with width 2 give 0x1234, while width 4 on a block that ends there still gives
// 0x1234.
uint32_t Get(std::string_view b, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) {
        const uint32_t byte = at + i < b.size() ? static_cast<uint8_t>(b[at + i]) : 0;
        v |= byte << (8 * i);
    }
    return v;
}

// Only the low byte is shown, so 0x1A5 gives the two digits of 0xA5.
std::string Hex2(uint32_t v) {
    return common::HexDigits(v & 0xFF, 2);
}

// Indexed by bit number, from bit 0 upwards, in StatusListing.
constexpr std::array<std::string_view, 32> kBitNames = {
    "LinkLost",
    "LinkStatusOK",
    "EtherResetActive",
    "FlashBusy",
    "ChangeEventFlag",
    "PhysLinkError",
    "LinkToggleBit",
    "DiagTimerToggleBit",
    "mnInit() done",
    "establishNetworkConnection() done",
    "DHCP/Manual config done",
    "netFinderStart() done",
    "Socket connection active",
    "Send Packet in progress",
    "Save config in progress",
    "Alarm connection error",
    "CFG read in progress",
    "CFG read 1 OK",
    "CFG read 2 OK",
    "CFG read 3 OK",
    "CFG read timeout occured",
    "CFG read done",
    "NIL",
    "NIL",
    "SocketState CONNECTED",
    "SocketState DISCONNECTED",
    "SocketState IDLE",
    "SocketState ILLEGAL",
    "NIL",
    "NIL",
    "NIL",
    "Hardware error detected",
};

}  // namespace

// A pair lamp shows red when its red bit is set, even if the green bit is also set. It shows green
// when only the green bit is set, and grey otherwise. A single-bit lamp is either its colour or
// grey.
std::array<shell::Colour, kLampCount> LampColours(uint32_t w) {
    const auto bit = [w](int n) { return (w >> n) & 1u; };
    const auto two = [&](int red, int green) {
        return bit(red) ? shell::kRgbRed : bit(green) ? shell::kRgbGreen : kLampGrey;
    };
    const auto one = [&](int n, shell::Colour on) { return bit(n) ? on : kLampGrey; };
    std::array<shell::Colour, kLampCount> c{};
    // The link lamp is never grey: it shows orange whenever bit 1 is clear.
    c[kLampLink] = bit(1) ? shell::kRgbGreen : shell::kRgbOrange;
    c[kLampSock] = two(26, 24);
    c[kLampDhcp] = one(23, shell::kRgbGreen);
    c[kLampNtp] = two(10, 8);
    c[kLampSmtp] = two(12, 11);
    c[kLampAlarm] = two(17, 16);
    c[kLampSave] = one(14, shell::kRgbRed);
    c[kLampBcastRx] = one(18, shell::kRgbGreen);
    c[kLampBcastTx] = one(19, shell::kRgbGreen);
    return c;
}

// Splits eight hex digits into four pairs, most significant first, so 0x00014002 gives
// "00-01-40-02".
std::string StatusWordText(uint32_t w) {
    const std::string hex = common::HexDigits(w, 8);
    return hex.substr(0, 2) + "-" + hex.substr(2, 2) + "-" + hex.substr(4, 2) + "-" +
           hex.substr(6, 2);
}

// The divisors give tenths of a day, hour or minute, truncated by integer division. For example,
// 600 s / 6 = 100 tenths, shown as "10.0min", and 3959 s / 360 = 10 tenths, so it lands on one
// hour.
std::string SecondsText(uint32_t s) {
    const auto fixed = [](uint32_t v, std::string_view format) {
        return common::FormatFixed(static_cast<int32_t>(v), format);
    };
    if (s >= 86400) {
        return fixed(s / 8640, "0.1") + "d";
    }
    if (s >= 3600) {
        return fixed(s / 360, "0.1") + "h";
    }
    // Below 60 s the whole seconds are shown. The range 60 to 3599 s falls through to minutes.
    if (s < 60) {
        return fixed(s, "0.0") + "s";
    }
    return fixed(s / 6, "0.1") + "min";
}

// Blank lines after bits 7, 15 and 23 split the 32 bit lines into four bytes, so the listing has
// 39 lines in all.
std::vector<std::string> StatusListing(uint32_t w) {
    std::vector<std::string> out{common::RuleLine(), "ENET Status word=<" + StatusWordText(w) + ">",
                                 ""};
    for (int bit = 0; bit < 32; ++bit) {
        out.push_back(std::string((w >> bit) & 1u ? "1" : "0") + " - " +
                      std::string(kBitNames[static_cast<size_t>(bit)]));
        if (bit == 7 || bit == 15 || bit == 23) {
            out.emplace_back();
        }
    }
    out.push_back(common::RuleLine());
    return out;
}

CSubPage::CSubPage(shell::Shell& shell, CSubServices services)
    : shell_(shell), services_(std::move(services)) {
    // The defaults are filled in before the session and grid below copy or call them.
    if (!services_.localNow) {
        services_.localNow = common::LocalNow;
    }
    if (!services_.wait) {
        services_.wait = [this](uint32_t ms) { shell_.Services().WaitMs(ms); };
    }
    NetConfigServices s;
    s.input = services_.input;
    s.sound = [this](int sound) { Play(sound); };
    s.log = [this](const std::string& line) { Log(line); };
    s.stopRequested = [this] { return shell_.StopRequested(); };
    s.statusText = [this](const std::string& text) { shell_.ShowPanelText(4, text); };
    s.note = [this](const std::string& text) { shell_.ShowNote(text); };
    s.written = services_.written;
    s.message = services_.message;
    s.newConfigFile = [this](std::string_view prefix) {
        common::DeviceNameParts parts;
        parts.serial = shell_.CurrentDevice();
        return common::OutputFileName(prefix, services_.configFolder, ".txt", parts,
                                      services_.localNow());
    };
    // The session's callbacks capture this, and the page owns the session, so they cannot outlive
    // it.
    config_ = std::make_unique<NetConfigSession>(shell_.Odi(), shell_.AccessLevel(),
                                                 services_.scrambleKey, s);
    DeviceGrid::Services g;
    g.log = [this](const std::string& line) { Log(line); };
    g.now = services_.localNow;
    g.userLevel = shell_.UserLevel();
    grid_ = DeviceGrid(g);
    // The lamps stay grey until the first status is shown.
    view_.lamps.fill(kLampGrey);
}

CSubPage::~CSubPage() {
    // Stops the listener before the members go, because its callback captures this.
    listener_.Stop();
}

shell::PageHooks CSubPage::Hooks() {
    shell::PageHooks h;
    h.enter = [this] { Enter(); };
    h.leave = [this] { Leave(); };
    // A full refresh re-runs the whole page entry.
    h.refreshAll = [this] { Enter(); };
    h.cycle = [this] { Refresh(); };
    h.clear = [this] { Clear(); };
    return h;
}

void CSubPage::Clear() {
    // Everything except the device list goes back to defaults. The revision is set one past the
    // old value so the widget still sees a change.
    CSubView cleared;
    cleared.lamps.fill(kLampGrey);
    cleared.devices = view_.devices;
    cleared.revision = view_.revision + 1;
    view_ = cleared;
}

void CSubPage::TakeConfig() {
    view_.config = config_->Shown();
    view_.passwordLength = config_->PasswordLength();
    view_.passwordShown = config_->PasswordRevision();
    // The module clock's offset is shared with every other page.
    if (!view_.config.timeZone.empty()) {
        shell_.TimeZone().utcDifference = common::ParseDec(view_.config.timeZone);
    }
    if (!view_.config.daylightSaving.empty()) {
        shell_.TimeZone().daylightSaving = view_.config.daylightSavingValue;
    }
    Changed();
}

void CSubPage::Busy(bool on) {
    if (on) {
        shell_.BusyBegin();
    } else {
        shell_.BusyEnd();
    }
    // Reads the shell's state rather than `on`, since other holders may still keep it busy.
    // Publish makes the change visible before the long operation runs.
    view_.busy = shell_.Busy();
    Changed();
    shell_.Publish();
}

void CSubPage::ReadNetConfig() {
    config_->ReadNetConfig();
    TakeConfig();
}

void CSubPage::ReadStatus(std::string& block) {
    block = link::BlockRead(shell_.Odi(), kStatusBlock);
    if (block.size() < kStatusMinimum) {
        block.resize(kStatusMinimum, '\0');
    }
}

void CSubPage::Enter() {
    MZT_DEVICE_SIDE();
    link::Odi& odi = shell_.Odi();
    // The version reads "info(state)", built from two separate link reads.
    view_.version = link::NetInfoRead(odi) + "(" + link::NetStateRead(odi) + ")";
    // These are cleared so that values from another device do not remain until ShowStatus fills
    // them again.
    view_.stampAsc.clear();
    view_.battery.clear();
    view_.calibration.clear();
    view_.nvr.clear();
    view_.rtc.clear();
    view_.resetCount.clear();
    std::string block;
    ReadStatus(block);
    // Bit 0x04 of byte 0 decides whether the Ethernet panels are shown.
    view_.ethernetPanels = (Get(block, 0, 1) & 0x04) != 0;
    grid_.Clear();
    const shell::Settings& settings = shell_.GetSettings();
    if (!settings.internetDeviceName.empty()) {
        const std::string address = ResolveIpv4(settings.internetDeviceName);
        // Only users above level 0 see the address lookup in the log.
        if (shell_.UserLevel() > 0) {
            Log("addRemoteDevice(host=<" + common::EscapeControlBytes(settings.internetDeviceName) +
                "> ip=<" + address + ">)");
        }
        grid_.AddRemoteDevice(settings.internetDeviceName, address, settings.internetDevicePort);
    }
    view_.devices = grid_.Rows();
    view_.lamps[kLampBcastRx] = kLampGrey;
    view_.lamps[kLampBcastTx] = kLampGrey;
    view_.lamps[kLampSock] = kLampGrey;
    Changed();
    // The configuration is read before discovery starts, because StartDiscovery takes its port
    // from view_.config.broadcastPort.
    ReadNetConfig();
    StartDiscovery();
    pageLeft_ = false;
}

void CSubPage::ShowStatus(const std::string& b) {
    view_.diag = "DIAG:" + link::PlHexDump(b);
    // Block layout: byte 0 flags, 1 state, 3–6 status word, 7–10 and 11–14 seconds, 17 clock, 18
    // debug, 19–26 stamp, 27–28 battery, 29–33 counters. Missing bytes read as zero.
    const uint32_t flags = Get(b, 0, 1);
    const uint32_t state = Get(b, 1, 1);
    view_.ethernetPanelColour = (flags & 0x20) != 0 ? shell::kRgbRed : shell::kColourButtonFace;
    view_.versionColour = (flags & 0x40) != 0 ? shell::kRgbRed : shell::kColourWindowText;
    // Kept so that a later clock sync also clears the NVR.
    nvrLost_ = (state & 0x01) != 0;
    view_.nvr = nvrLost_ ? "Data lost" : "Data OK";
    view_.nvrColour = nvrLost_ ? shell::kRgbRed : shell::kColourWindowText;
    view_.batteryColour = (state & 0x08) != 0 ? shell::kRgbRed : shell::kRgbDarkGreen;
    statusWord_ = Get(b, 3, 4);
    view_.timePowCon = SecondsText(Get(b, 7, 4)) + " / " + SecondsText(Get(b, 11, 4));
    const uint32_t clock = Get(b, 17, 1);
    view_.debug = Hex2(Get(b, 18, 1));
    const common::DateTime now = services_.localNow();
    view_.stampDos = shell::PcTimeText(now);
    // The stamp is passed only when the block reaches byte 26; otherwise DeviceStampText gets an
    // empty stamp.
    std::string stamp = b.size() >= 27 ? b.substr(19, 8) : std::string();
    common::StampTextOptions o;
    o.weekday = true;
    o.invalidForm = true;
    o.summerMark = true;
    o.starMark = true;
    view_.stampAsc = common::DeviceStampText(stamp, shell_.LocalOffsetMinutes(), o);
    view_.stampColour = (clock & 0x40) != 0 ? shell::kRgbRed : shell::kColourWindowText;
    // Bit 0x40 wins over 0x80, so a clock with both set shows "void".
    if ((clock & 0x40) != 0) {
        view_.rtc = "void";
        view_.rtcColour = shell::kRgbRed;
    } else if ((clock & 0x80) != 0) {
        view_.rtc = "never synchronized";
        view_.rtcColour = shell::kRgbRed;
    } else {
        view_.rtc = "OK";
        view_.rtcColour = shell::kColourWindowText;
    }
    view_.battery = common::FormatFixed16(static_cast<int32_t>(Get(b, 27, 2)), "0.3") + "V";
    view_.enetErrors = Hex2(Get(b, 29, 1));
    view_.calibration = Hex2(Get(b, 30, 1));
    view_.resetCount = Hex2(Get(b, 31, 1));
    view_.bindCount = Hex2(Get(b, 32, 1)) + " / " + Hex2(Get(b, 33, 1));
    view_.statusWord = StatusWordText(statusWord_);
    const std::array<shell::Colour, kLampCount> lamps = LampColours(statusWord_);
    for (int i = 0; i < kLampCount; ++i) {
        // The three lamps the page entry greys keep their colour until the
        // module's word lights them.
        if ((i == kLampBcastRx || i == kLampBcastTx || i == kLampSock) && lamps[i] == kLampGrey) {
            continue;
        }
        view_.lamps[i] = lamps[i];
    }
    Changed();
}

void CSubPage::Refresh() {
    MZT_DEVICE_SIDE();
    std::string block;
    ReadStatus(block);
    ShowStatus(block);
    view_.busy = shell_.Busy();
    // Bit 0x20 of byte 2 is acted on in every cycle in which the module still reports it.
    if ((Get(block, 2, 1) & 0x20) != 0) {
        // The acknowledgement of the module's flag; the record read next shows
        // what the module holds either way.
        (void)link::NetCmd0C(shell_.Odi());
        ReadNetConfig();
        Play(common::SND_SONAR);
    }
    // Separate from the module's flag, so a cycle may read the configuration twice.
    if (config_->RereadPending()) {
        ReadNetConfig();
    }
}

// ---------------------------------------------------------------- configuration

void CSubPage::FieldClicked(std::string_view control) {
    // kind selects the session editor and offset the field's place in the record. A control not
    // found in the table does nothing, not even a config take.
    struct Field {
        std::string_view control;
        int kind;  // 0 flag, 1 port, 2 address, 3 name
        uint16_t offset;
        std::string_view prompt;
    };
    static constexpr Field kFields[] = {
        {"LB_ENetUseDhcp", 0, 1, "DHCP enable"},       {"LB_ENetBCastPort", 1, 2, "Broadcast port"},
        {"LB_ENetNtpPort", 1, 6, "NTP port"},          {"LB_ENetServerPort", 1, 8, "Server port"},
        {"LB_ENetAlmPort", 1, 10, "Alarm port"},       {"LB_ENetNtpIP", 2, 12, "NTP server IP"},
        {"LB_ENetGatWay", 2, 24, "Gateway IP"},        {"LB_ENetPriDns", 2, 28, "Primary DNS IP"},
        {"LB_ENetSecDns", 2, 32, "Secondary DNS IP"},  {"LB_ENetIPAddress", 2, 36, "IP address"},
        {"LB_ENetSubMsk", 2, 40, "Subnet mask"},       {"LB_ENetAlmIP", 2, 44, "Alarm IP"},
        {"LB_ENetNetBiosName", 3, 49, "NETBIOS name"},
    };
    for (const Field& f : kFields) {
        if (f.control != control) {
            continue;
        }
        switch (f.kind) {
            case 0:
                config_->EditNetFlag(f.offset, f.prompt, 6);
                break;
            case 1:
                config_->EditNetPort(f.offset, f.prompt);
                break;
            case 2:
                config_->EditNetAddress(f.offset, f.prompt);
                break;
            default:
                config_->EditNetName(link::kNetCfgNameCapacityAt, f.offset, f.prompt);
                break;
        }
        TakeConfig();
        return;
    }
}

void CSubPage::ParameterClicked(uint16_t number) {
    pages::ParameterAccess access(
        shell_.Odi(), shell_.UserLevel(), [this](int s) { Play(s); },
        [this](const std::string& l) { Log(l); },
        [this](const std::string& title, const std::string& prompt, std::string& text) {
            // Without an input service the prompt counts as cancelled.
            return services_.input && services_.input(title, prompt, text);
        });
    access.SetNote([this](const std::string& note) { shell_.ShowNote(note); });
    // The calibration parameter is edited directly, with no config take afterwards.
    if (number == kParmCalibration) {
        access.EditParameter(number, "0");
        return;
    }
    // The session runs the edit through this callback and the page then takes the resulting state.
    config_->EditRelatedParameter(number, [&] { return access.EditParameter(number, "0"); });
    TakeConfig();
}

void CSubPage::SmtpEnter(int which, std::string_view text) {
    config_->SmtpEnter(which, text);
    TakeConfig();
}

void CSubPage::PasswordEnterUnchanged() {
    config_->PasswordEnterUnchanged();
    TakeConfig();
}

void CSubPage::Save() {
    MZT_DEVICE_SIDE();
    common::DeviceNameParts parts;
    parts.serial = shell_.CurrentDevice();
    // The file name combines the prefix, the config folder, the current device's serial and the
    // local time.
    const std::string path = common::OutputFileName(kNetConfigPrefix, services_.configFolder,
                                                    ".txt", parts, services_.localNow());
    config_->Save(path);
}

void CSubPage::LoadAsked() {
    // When not connected this only stays silent; Load reports the refusal.
    if (shell_.Odi().Connected()) {
        shell_.PlaySoundThrottled(common::SND_MEEPMEEP);
    }
}

void CSubPage::Load(const std::string& path) {
    MZT_DEVICE_SIDE();
    // An empty path means the chooser was cancelled.
    if (!shell_.Odi().Connected() || path.empty()) {
        Play(common::SND_KEY);
        return;
    }
    {
        // The hold ends with this scope, so Busy(false) is published before TakeConfig updates the
        // view.
        const BusyHold busy(*this);
        config_->Load(path);
    }
    TakeConfig();
}

// ---------------------------------------------------------------- discovery

void CSubPage::StartDiscovery() {
    const uint16_t port = DiscoveryPort(view_.config.broadcastPort);
    const bool enabled = shell_.GetSettings().networkDiscovery;
    // The listener is rebound only when it has never been bound or when the port has changed. A
    // failed bind leaves listenerBound_ false, so the next call tries again.
    if (!listenerBound_ || boundPort_ != port) {
        listenerBound_ = listener_.Start(services_.listenAddress, port, [this](Datagram d) {
            // Without a post service, incoming datagrams are dropped.
            if (services_.post) {
                services_.post([this, d = std::move(d)] { OnDatagram(d); });
            }
        });
        boundPort_ = port;
        // The own address is looked up once per start.
        grid_.SetOwnAddress(OwnAddress());
    }
    // The setting is applied on every call, even when nothing is rebound.
    listener_.SetEnabled(enabled);
    // A query goes out only when discovery is enabled, the socket is bound, and a target is set.
    if (enabled && listenerBound_ && !services_.discoveryTarget.empty()) {
        listener_.SendTo(services_.discoveryTarget, port, kDiscoverQuery);
    }
}

void CSubPage::Inject() {
    const uint16_t port = DiscoveryPort(view_.config.broadcastPort);
    if (!listenerBound_ || boundPort_ != port) {
        StartDiscovery();
    }
    // Unlike StartDiscovery, this ignores the networkDiscovery setting.
    listener_.SetEnabled(true);
    if (!services_.discoveryTarget.empty()) {
        listener_.SendTo(services_.discoveryTarget, port, InjectionDatagram());
    }
    Play(common::SND_DOI);
}

void CSubPage::OnDatagram(const Datagram& d) {
    // The view changes only when the grid reports that its rows changed.
    if (grid_.OnAnnouncement(d.data, d.sender)) {
        view_.devices = grid_.Rows();
        Changed();
    }
}

// ---------------------------------------------------------------- module

void CSubPage::SyncModuleClock() {
    MZT_DEVICE_SIDE();
    // The module's clock shown is read again on the next refresh.
    (void)link::ClockSet(shell_.Odi(), shell::ClockStampForDevice(services_.localNow(),
                                                                  shell_.LocalOffsetMinutes()));
    // nvrLost_ comes from the last status shown, so this clear depends on the latest Refresh.
    if (nvrLost_) {
        NvrClear();
    }
    Play(common::SND_KEY);
}

void CSubPage::NvrConfirm() {
    const std::string block = link::NetNvr(shell_.Odi(), kNvrRead);
    // Byte 0 of the answer is skipped here, as in Dump. A short answer writes back a zero byte.
    const char first = block.size() > 1 ? block[1] : '\0';
    link::NetNvr(shell_.Odi(), kNvrWrite, std::string(1, first));
    Play(common::SND_KEY);
}

void CSubPage::NvrClear() {
    const BusyHold busy(*this);
    // A stop request ends the clear between blocks and can leave some blocks untouched. The busy
    // hold still ends when the function returns.
    for (int i = 0; i < kNvrBlocks && !shell_.StopRequested(); ++i) {
        link::NetNvr(shell_.Odi(), static_cast<uint8_t>(kNvrWrite + i),
                     std::string(kNvrBlock, '\0'));
    }
    Play(common::SND_KEY);
}

void CSubPage::Dump() {
    MZT_DEVICE_SIDE();
    for (const std::string& line : config_->DumpRecord()) {
        Log(line);
    }
    Log("");
    for (int i = 0; i < kNvrBlocks; ++i) {
        const std::string b = link::NetNvr(shell_.Odi(), static_cast<uint8_t>(kNvrRead + i));
        // Byte 0 is skipped and at most kNvrBlock bytes are kept, so block 3 logs as "NVR[60]"
        // with up to 32 bytes.
        const std::string data = b.size() > 1 ? b.substr(1, kNvrBlock) : std::string();
        Log("NVR[" + Hex2(static_cast<uint32_t>(i * kNvrBlock)) + "]=<" + link::PlHexDump(data) +
            ">");
    }
    Play(common::SND_KEY);
}

void CSubPage::StatusWordClicked() {
    // Lists the word from the last ShowStatus, not a fresh read.
    for (const std::string& line : StatusListing(statusWord_)) {
        Log(line);
    }
    Play(common::SND_KEY);
}

void CSubPage::ModuleAction(uint16_t action) {
    MZT_DEVICE_SIDE();
    // The module's state shown is read again on the next refresh; the sound
    // tells the action, not its answer.
    (void)link::NetControl(shell_.Odi(), action);
    Play(action == 2 ? common::SND_DOI : common::SND_KEY);
}

bool CSubPage::Confirmed(const std::string& question) {
    // Without a message service the answer counts as no.
    const bool yes = services_.message &&
                     services_.message(question, shell::kMsgConfirmation,
                                       shell::kBtnOk | shell::kBtnCancel) == shell::kAnswerOk;
    if (!yes) {
        Play(common::SND_KEY);
    }
    return yes;
}

void CSubPage::Reset() {
    MZT_DEVICE_SIDE();
    if (Confirmed("Reset the communication module?")) {
        ModuleAction(1);
    }
}

void CSubPage::RestartStack() {
    MZT_DEVICE_SIDE();
    if (Confirmed("Reset the IP stack of the communication module?")) {
        ModuleAction(2);
    }
}

void CSubPage::NvrClearAsked() {
    if (Confirmed("Clear the NVR of the communication module?")) {
        NvrClear();
    }
}

void CSubPage::KillNvr() {
    MZT_DEVICE_SIDE();
    if (Confirmed("Kill the NVR of the communication module?")) {
        link::NetNvr(shell_.Odi(), kNvrKill);
        Play(common::SND_KEY);
    }
}

void CSubPage::DefaultConfig() {
    MZT_DEVICE_SIDE();
    // The key sound plays before the question and again for any answer but Yes, including No,
    // Cancel, or 0 when there is no service.
    Play(common::SND_KEY);
    const int answer =
        services_.message
            ? services_.message("Reset to default configuration?", shell::kMsgConfirmation,
                                shell::kBtnYes | shell::kBtnNo | shell::kBtnCancel)
            : 0;
    if (answer != shell::kAnswerYes) {
        Play(common::SND_KEY);
        return;
    }
    // The module restarts: its answer, if any, tells nothing more.
    (void)link::NetControl(shell_.Odi(), 3);
    Play(common::SND_DIDA);
}

void CSubPage::AlarmClicked(int times) {
    MZT_DEVICE_SIDE();
    const BusyHold busy(*this);
    // With times = 3 the alarms go out at about 0, 500 and 1000 ms. With times ≤ 0 none go out,
    // but the sonar sound still plays.
    shell_.ProgressBegin("Sending", times);
    for (int i = 0; i < times && !shell_.StopRequested() && shell_.Odi().Connected(); ++i) {
        if (i > 0 && services_.wait) {
            services_.wait(kAlarmGapMs);
        }
        // Each alarm is a try of its own; the loop stops when the link goes.
        (void)link::NetControl(shell_.Odi(), 5);
        shell_.ProgressStep(i + 1);
    }
    shell_.ProgressEnd();
    Play(common::SND_SONAR);
}

void CSubPage::SmtpTrigger() {
    // The answer is not read; only the key sound follows.
    link::RawTransact(shell_.Odi(), link::kCmdNet, link::kNetSmtpTrigger);
    Play(common::SND_KEY);
}

void CSubPage::Announce() {
    link::NetNvr(shell_.Odi(), kNvrAnnounce);
    Play(common::SND_DOI);
}

void CSubPage::BroadcastTx() {
    MZT_DEVICE_SIDE();
    // A broadcast is sent or not; nothing of the page depends on the answer.
    (void)link::NetCmd1B(shell_.Odi());
    Play(common::SND_DOI);
}

void CSubPage::BroadcastRx() {
    MZT_DEVICE_SIDE();
    // The reply of the receive command is logged as a hex dump.
    Log("BCAST_RX=<" + link::PlHexDump(link::NetCmd1D(shell_.Odi())) + ">");
    Play(common::SND_DOI);
}

}  // namespace mzt::ethernet
