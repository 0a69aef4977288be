/*
 * Runs the fieldbus page: module identity, diagnostic block, module status, three editable
 * parameters, the pending message, and a fixed table of exchanged values. Enter reads the identity
 * and empties the parameter fields and lamps. Refresh then reads the diagnostic block and status,
 * fills each empty parameter field from the device, and reads the message byte. Each method
 * snapshots the view first and ends in Publish, which bumps the revision only when the view
 * differs. Field clicks run a parameter edit and then empty that field, so the next Refresh reads
 * the stored value back.
 */
#include "pages/FieldbusPage.h"

#include "common/Format.h"
#include "common/Sound.h"
#include "common/ThreadRole.h"
#include "link/CommandsSystem.h"
#include "link/ParameterAccess.h"

namespace mzt::pages {

using namespace mzt::link;

namespace {

// Type, offset, direction, label and unit of each exchanged value.
constexpr std::string_view kMap[] = {
    "SI32,00,WR,APL_RDV7710_FreqA,Hz",
    "SI32,04,WR,APL_RDV7710_FreqB,Hz",
    "SI32,08,WR,APL_RDV7710_RpmA,rpm",
    "SI32,0C,WR,APL_RDV7710_RpmB,rpm",
    "UI32,10,WR,APL_QuadPosition,",
    "UI32,14,WR,APL_QuadFreqPos,0.1Hz",
    "UI32,18,WR,APL_QuadFreqNeg,0.1Hz",
    "UI16,1A,WR,APL_QuadDirection,",
    "SI32,1E,WR,APL_QuadSpeed,0.1rpm",
    "SI32,22,WR,APL_QuadSpeedPos,0.1rpm",
    "SI32,26,WR,APL_QuadSpeedNeg,0.1rpm",
    "SI32,2A,WR,APL_QuadSpeedPosKnown,0.1rpm",
    "SI32,2E,WR,APL_QuadSpeedNegKnown,0.1rpm",
    "UI16,30,WR,APL_QuadTracksOK,",
    "UI16,32,WR,APL_QuadDirKnown,",
    "SI32,36,WR,APL_RDV7710_Freq_AmB,Hz",
    "SI32,3A,WR,APL_RDV7710_Freq_RpmAmB,rpm",
    "SI32,3E,WR,APL_RDV7710_Freq_AmBdB,0.1%",
    "SI32,42,WR,APL_RDV7710_Freq_AmBdA,0.1%",
    "SI32,46,WR,APL_RDV7710_Freq_AmBdApB,0.1%",
    "SI32,4A,WR,APL_RDV7710_Freq_AdB,",
    "SI32,4E,WR,APL_RDV7710_Freq_BdA,",
    "UI32,00,RD,PARAM_RDV7710_MinSpeedQuad,rpm",
    "SI32,04,RD,GW1,",
    "SI32,08,RD,GW2,",
    "SI32,0C,RD,GW3,",
    "SI32,10,RD,GW4,",
};

// Splits at every comma. "a,,b" gives "a", "", "b", and text without a comma gives one part. On
// the last part `comma` is npos, and substr clamps the length to the end.
std::vector<std::string> SplitComma(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

bool Bit(uint32_t v, int n) {
    return ((v >> n) & 1u) != 0;
}

}  // namespace

std::string FbusModuleName(uint32_t type) {
    switch (type) {
        case 5:
            return "Profibus DP";
        case 69:
            return "ModBus RTU";
        case 128:
            return "ModBus TCP";
        case 132:
            return "ProfiNET";
        default:
            return "(other/none)";
    }
}

// Valid states are 0 to 7, each name prefixed by its three bits. Anything outside that range gives
// an empty string.
std::string FbusModuleStateName(int state) {
    static const char* const names[kFbusModuleStates] = {
        "000 - SETUP",          "001 - NW_INIT", "010 - WAIT_PROCESS", "011 - IDLE",
        "100 - PROCESS_ACTIVE", "101 - ERROR",   "110 - (reserved)",   "111 - EXCEPTION"};
    return state >= 0 && state < kFbusModuleStates ? names[state] : "";
}

// Only the low byte counts: bits 2 to 5 index the rate and bits 0 to 1 the framing. For example,
// 0x0F gives rate 3 and framing 3, which is "9600n1". Rate indexes 9 to 15 leave the rate empty
// before the framing.
std::string FbusComText(uint32_t settings) {
    static const char* const rates[] = {"1200",  "2400",  "4800",  "9600",  "19200",
                                        "38400", "57600", "76800", "115200"};
    static const char* const framing[] = {"e1", "o1", "n2", "n1"};
    const uint32_t s = settings & 0xFF;
    const uint32_t rate = (s >> 2) & 15;
    return std::string(rate < std::size(rates) ? rates[rate] : "") + framing[s & 3];
}

// The byte count is written first in three hex digits, then each byte in two.
std::string FbusDiagText(const Bytes& bytes) {
    std::string text = "DIAG:(" + common::HexDigits(bytes.size(), 3) + ")";
    for (char b : bytes) {
        text += " " + common::HexDigits(static_cast<uint8_t>(b), 2);
    }
    return text;
}

// Bit 6 of the message byte marks a pending message. Without it the colours keep their defaults.
// The top two bits of the command byte choose the kind: 0 is a response, 1 a command, and 2 or 3
// an error.
FbusMessage FbusMessageOf(uint8_t messageByte, uint8_t commandByte) {
    FbusMessage m;
    if (!Bit(messageByte, 6)) {
        m.text = "(Empty)";
        return m;
    }
    m.message = shell::kRgbGreen;
    switch (commandByte >> 6) {
        case 0:
            m.command = shell::kRgbGreen;
            m.text = "(Response)";
            break;
        case 1:
            m.command = shell::kRgbYellow;
            m.text = "(Command)";
            break;
        default:
            m.command = shell::kRgbRed;
            m.text = "(Error)";
            break;
    }
    return m;
}

// Red is tested first. When bits 0 and 1 are both set, the result is red even if bits 1 and 4 are
// set too.
shell::Colour FbusModulePanelColour(uint8_t d0) {
    if ((d0 & 3) == 3) {
        return shell::kRgbRed;
    }
    if ((d0 & 0x12) == 0x12) {
        return shell::kRgbOrange;
    }
    return shell::kRgbGreen;
}

const std::array<FbusMapColumn, kFbusMapColumns>& FbusMapColumns() {
    static const std::array<FbusMapColumn, kFbusMapColumns> columns = {
        {{"Idx", 25}, {"Off", 50}, {"Dir", 40}, {"Type", 70}, {"Label", 378}, {"Unit", 50}}};
    return columns;
}

// The columns reorder the map fields, with the type moving to column 3. Rows are numbered from 1.
// f.at throws if an entry has fewer than four fields.
std::vector<FbusMapRow> FbusMapRows() {
    std::vector<FbusMapRow> rows;
    for (std::string_view line : kMap) {
        const std::vector<std::string> f = SplitComma(line);
        FbusMapRow row;
        row[0] = std::to_string(rows.size() + 1);
        row[1] = "0x" + f.at(1);
        row[2] = f.at(2);
        row[3] = f.at(0);
        row[4] = f.at(3);
        row[5] = f.size() > 4 ? f[4] : "";
        rows.push_back(row);
    }
    return rows;
}

// ------------------------------------------------------------------ page

FieldbusPage::FieldbusPage(shell::Shell& shell, FieldbusServices services)
    : shell_(shell), services_(std::move(services)) {
    view_.map = FbusMapRows();
}

shell::PageHooks FieldbusPage::Hooks() {
    shell::PageHooks hooks;
    hooks.enter = [this] { Enter(); };
    hooks.refreshAll = [this] { Enter(); };
    hooks.cycle = [this] { Refresh(); };
    hooks.clear = [this] { Clear(); };
    return hooks;
}

bool FieldbusPage::LinkUp() const {
    return shell_.Odi().Opened() && shell_.Odi().Connected() && !shell_.StopRequested();
}

void FieldbusPage::Publish(const FieldbusView& before) {
    if (!(view_ == before)) {
        ++view_.revision;
    }
}

// The revision is carried across the reset so it only grows. Publish then bumps it once if
// anything was shown before.
void FieldbusPage::Clear() {
    const FieldbusView before = view_;
    const uint64_t revision = view_.revision;
    view_ = FieldbusView{};
    view_.map = FbusMapRows();
    view_.revision = revision;
    Publish(before);
}

void FieldbusPage::Enter() {
    MZT_DEVICE_SIDE();
    if (!LinkUp()) {
        return;
    }
    const FieldbusView before = view_;
    Odi& odi = shell_.Odi();
    // Module type and flags are each shown in four hex digits. A failed read empties the identity
    // and the type name.
    const Reply<FBUS_IDENTITY> id = FBusIdentityRead(odi);
    if (id.Ok()) {
        view_.id = common::HexDigits(id.moduleType, 4) + "(" + common::HexDigits(id.flags, 4) + ")";
        view_.typeName = FbusModuleName(id.moduleType);
    } else {
        view_.id.clear();
        view_.typeName.clear();
    }
    if (LinkUp()) {
        const Bytes diag = BlockRead(odi, kFbusDiagBlock);
        // Bit 5 of the block's first byte marks the identity red. If the link dropped, the
        // previous mark stays.
        view_.idRed = !diag.empty() && Bit(static_cast<uint8_t>(diag[0]), 5);
    }
    view_.clientId.clear();
    view_.comPrm.clear();
    view_.comPrmText.clear();
    view_.inputMask.clear();
    view_.message = FbusMessage{};
    view_.rxOverflow = shell::kRgbSilver;
    view_.txOverflow = shell::kRgbSilver;
    view_.map = FbusMapRows();
    Publish(before);
}

// A non-empty field is never read again, so each parameter is read once until something empties
// it. A reply is taken only when its code matches the number asked for. A false return means the
// link is gone, and the caller stops its pass.
bool FieldbusPage::FillField(uint16_t number, std::string& text) {
    if (!text.empty()) {
        return true;
    }
    if (!LinkUp()) {
        return false;
    }
    ParameterAccess access(shell_.Odi(), shell_.UserLevel());
    const Reply<PARM_DATA> p = access.ReadParameter(number);
    // A failed read leaves the field empty, to be read again next time.
    if (p.Ok() && p.code == number) {
        text = std::to_string(p.value);
    }
    return LinkUp();
}

void FieldbusPage::Refresh() {
    MZT_DEVICE_SIDE();
    if (!LinkUp()) {
        return;
    }
    const FieldbusView before = view_;
    Odi& odi = shell_.Odi();
    Bytes diag = BlockRead(odi, kFbusDiagBlock);
    const bool diagRead = odi.OdiLastResult() == 0;
    if (diagRead) {
        // Padding to two bytes keeps diag[0] and diag[1] in range. The padding also appears in the
        // diag text and its count.
        if (diag.size() < 2) {
            diag.resize(2, '\0');
        }
        view_.diag = FbusDiagText(diag);
        const auto d1 = static_cast<uint8_t>(diag[1]);
        view_.rxOverflow = Bit(d1, 5) ? shell::kRgbRed : shell::kRgbSilver;
        view_.txOverflow = Bit(d1, 4) ? shell::kRgbRed : shell::kRgbSilver;
        view_.modulePanel = FbusModulePanelColour(static_cast<uint8_t>(diag[0]));
    }
    if (!LinkUp()) {
        return Publish(before);
    }
    Bytes status = FBusDiag(odi);
    if (odi.OdiLastResult() == 0) {
        // Padding to eight bytes keeps status[4] and status[5] in range. The low three bits of
        // byte 4 give the state 0 to 7 that FbusModuleStateName names.
        if (status.size() < 8) {
            status.resize(8, '\0');
        }
        view_.enableLamp = status[5] != 0 ? shell::kRgbGreen : shell::kRgbRed;
        view_.moduleState = static_cast<uint8_t>(status[4]) & 7;
    }
    // Each early return still publishes, so values read before the link dropped are shown.
    if (!FillField(kFbusClientId, view_.clientId)) {
        return Publish(before);
    }
    // The settings text is rebuilt only on the pass that first fills comPrm. That is why
    // FieldClicked empties both together.
    const bool comEmpty = view_.comPrm.empty();
    if (!FillField(kFbusComPrm, view_.comPrm)) {
        return Publish(before);
    }
    if (comEmpty && !view_.comPrm.empty()) {
        view_.comPrmText = FbusComText(static_cast<uint32_t>(std::stoll(view_.comPrm)));
    }
    if (!FillField(kFbusInputMask, view_.inputMask)) {
        return Publish(before);
    }
    // The command byte is read only while a message is pending. If that read fails, the previous
    // message display stays.
    const Bytes message = MemRead(odi, kFbusMessageByte, 1);
    if (odi.OdiLastResult() == 0 && !message.empty() && LinkUp()) {
        const auto m = static_cast<uint8_t>(message[0]);
        uint8_t command = 0;
        bool read = true;
        if (Bit(m, 6)) {
            const Bytes c = MemRead(odi, kFbusCommandByte, 1);
            read = odi.OdiLastResult() == 0 && !c.empty();
            command = read ? static_cast<uint8_t>(c[0]) : 0;
        }
        if (read) {
            view_.message = FbusMessageOf(m, command);
        }
    }
    Publish(before);
}

void FieldbusPage::FieldClicked(FbusField field) {
    MZT_DEVICE_SIDE();
    if (!LinkUp()) {
        return;
    }
    const uint16_t number = field == FbusField::kClientId ? kFbusClientId
                            : field == FbusField::kComPrm ? kFbusComPrm
                                                          : kFbusInputMask;
    const FieldbusView before = view_;
    // The input callback returns false when no input service was supplied. Sounds, log lines and
    // notes go through the shell.
    ParameterAccess access(
        shell_.Odi(), shell_.UserLevel(), [this](int sound) { shell_.PlaySound(sound); },
        [this](const std::string& line) { shell_.LogLine(line); },
        [this](const std::string& title, const std::string& prompt, std::string& text) {
            return services_.input && services_.input(title, prompt, text);
        });
    access.SetNote([this](const std::string& note) { shell_.ShowNote(note); });
    access.EditParameter(number, "", EditMode::kDecimal);
    // Emptied: the next refresh reads what the device holds now.
    switch (field) {
        case FbusField::kClientId:
            view_.clientId.clear();
            break;
        case FbusField::kComPrm:
            view_.comPrm.clear();
            view_.comPrmText.clear();
            break;
        case FbusField::kInputMask:
            view_.inputMask.clear();
            break;
    }
    Publish(before);
}

// Toggles the current enabled flag as read from the identity. When that read fails nothing is
// sent, but the key sound still plays.
void FieldbusPage::EnableClicked() {
    MZT_DEVICE_SIDE();
    if (!LinkUp()) {
        return;
    }
    Odi& odi = shell_.Odi();
    const Reply<FBUS_IDENTITY> id = FBusIdentityRead(odi);
    if (id.Ok()) {
        // The state shown is read again on the next refresh.
        (void)FBusEnableSet(odi, !id.enabled);
    }
    shell_.PlaySound(common::SND_KEY);
}

}  // namespace mzt::pages
