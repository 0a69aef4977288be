/*
 * Holds one module connection and the values shown for it: the shown record, the mail password,
 * the reread and record-read flags and two revision counters that tell the UI to refresh. Each
 * edit reads the current bytes, asks through the input service, writes, commits, marks the record
 * for rereading and bumps the revision. Save writes a file only after a whole record was read.
 * Load reads the file, reads the module, plans, asks for confirmation, writes a backup and applies
 * the plan, then reports. Every service is an optional callback and is tested before use.
 */
#include "ethernet/NetConfigSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/EscapeText.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "ethernet/NetConfigLoad.h"
#include "link/CommandsTables.h"
#include "link/Payload.h"
#include "shell/DialogRules.h"

namespace mzt::ethernet {

namespace {

constexpr std::string_view kInputTitle = "Enter new value";

}  // namespace

// Mode 0600 at open applies only to a new file; fchmod also narrows an existing one, and O_TRUNC
// drops its old contents. Each line is followed by kLineEnd. Partial writes are continued, and a
// return of zero or less fails. The file is always closed, and the result is false if any step
// failed.
bool WriteOwnerOnly(const std::string& path, const std::vector<std::string>& lines) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    std::string data;
    for (const std::string& line : lines) {
        data += line;
        data += common::kLineEnd;
    }
    size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ok = false;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    return ::close(fd) == 0 && ok;
}

namespace {

// Two bytes of a port, as link::PlPutWord puts a word.
std::string Le16(uint32_t v) {
    std::string b;
    link::PlPutWord(b, v);
    return b;
}

}  // namespace

NetConfigSession::NetConfigSession(link::Odi& odi, uint16_t accessLevel, ScrambleKey key,
                                   NetConfigServices services)
    : odi_(odi), accessLevel_(accessLevel), key_(key), services_(std::move(services)) {}

// Needs the link both opened and connected.
bool NetConfigSession::Connected() const {
    return odi_.Opened() && odi_.Connected();
}

void NetConfigSession::Play(int sound) {
    if (services_.sound) {
        services_.sound(sound);
    }
}

void NetConfigSession::Log(const std::string& line) {
    if (services_.log) {
        services_.log(line);
    }
}

// False when there is no input service or it returns false; `text` goes in holding the current
// value.
bool NetConfigSession::Ask(std::string_view prompt, std::string& text) {
    return services_.input && services_.input(std::string(kInputTitle), std::string(prompt), text);
}

// On bad input plays the error sound and passes a hint to the note service; `value` is left
// untouched.
bool NetConfigSession::ReadTyped(std::string_view text, const common::NumberField& field,
                                 int64_t& value) {
    const common::TypedNumber typed = common::ReadTypedNumber(text, field);
    if (!typed.Ok()) {
        Play(common::SND_GLUCK);
        if (services_.note) {
            services_.note(common::TypedHint(typed.problem, field));
        }
        return false;
    }
    value = typed.value;
    return true;
}

void NetConfigSession::Write(uint16_t offset, std::string_view bytes) {
    // The record is read again before anything of it is shown, so a refused
    // write shows as the value the device kept.
    (void)link::NetCfgWrite(odi_, offset, bytes);
    recordRead_ = false;
}

void NetConfigSession::Changed() {
    ++revision_;
}

// Clears the shown values and password first, so a failed read leaves nothing stale; recordRead_
// becomes true only when the whole record arrives. Parameters are read whether or not the record
// arrived.
void NetConfigSession::ReadNetConfig() {
    shown_ = NetConfigShown{};
    password_.clear();
    ++passwordRevision_;
    // Until a whole record arrives there is nothing a file could be made of.
    recordRead_ = false;
    shown_.version = link::NetVersion(odi_);
    const link::Reply<ENET_DATA> record = link::NetCfgReadRecord(odi_);
    if (record.Ok()) {
        ShowRecord(record.Record(), shown_);
        reread_ = false;
        recordRead_ = true;
        password_ = SplitSmtp(record.smtp).text[SmtpTexts::kPassword];
    }
    // A parameter's text is set only when the reply is OK and carries the number asked for; the
    // value returned is the reply's either way.
    const auto value = [this](uint16_t number, std::string& text) -> int32_t {
        const link::Reply<link::PARM_DATA> p = link::ParmRead(odi_, number);
        if (p.Ok() && p.code == number) {
            text = std::to_string(p.value);
        }
        return p.value;
    };
    value(kParmSmtpNotify, shown_.smtpEnabled);
    value(kParmNtpOn, shown_.ntpEnabled);
    value(kParmAlarmOn, shown_.alarmEnabled);
    value(kParmTimeZone, shown_.timeZone);
    std::string raw;
    // `raw` stays empty when daylight saving was not read, so no text is shown for it.
    shown_.daylightSavingValue = value(kParmDaylightSaving, raw);
    if (!raw.empty()) {
        shown_.daylightSaving = DaylightSavingText(shown_.daylightSavingValue);
    }
    Changed();
}

// The bit's current value is the prefilled answer and only 0 or 1 is accepted. The typed bit is
// shifted into place and the byte written with that bit alone.
void NetConfigSession::EditNetFlag(uint16_t offset, std::string_view prompt, int bit) {
    Play(common::SND_KEY);
    const std::string now = link::NetCfgRead(odi_, offset, 1);
    // An empty read shows the bit as 0.
    const uint8_t byte = now.empty() ? 0 : static_cast<uint8_t>(now[0]);
    std::string text = ((byte >> bit) & 1) != 0 ? "1" : "0";
    bool written = false;
    bool refused = false;
    int64_t typed = 0;
    if (Ask(prompt, text)) {
        refused = !ReadTyped(text, {common::NumberForm::kDecimal, 0, 0, 1}, typed);
        if (!refused) {
            const uint8_t value = static_cast<uint8_t>(typed << bit);
            Write(offset, std::string(1, static_cast<char>(value)));
            link::NetCfgCommit(odi_);
            written = true;
        }
    }
    reread_ = true;
    Changed();
    // A refused entry has already played the error sound in ReadTyped, so no second sound is
    // played.
    if (!refused) {
        Play(written ? common::SND_DIDA : common::SND_KEY);
    }
}

// Prefills the port from the two bytes read; accepts 0..65535.
void NetConfigSession::EditNetPort(uint16_t offset, std::string_view prompt) {
    Play(common::SND_KEY);
    const std::string now = link::NetCfgRead(odi_, offset, 2);
    std::string text = std::to_string(link::PlFirstUInt(now, 2));
    bool written = false;
    bool refused = false;
    int64_t port = 0;
    if (Ask(prompt, text)) {
        refused = !ReadTyped(text, {common::NumberForm::kDecimal, 0, 0, 0xFFFF}, port);
        if (!refused) {
            Write(offset, Le16(static_cast<uint32_t>(port)));
            link::NetCfgCommit(odi_);
            written = true;
        }
    }
    reread_ = true;
    Changed();
    if (!refused) {
        Play(written ? common::SND_DIDA : common::SND_KEY);
    }
}

void NetConfigSession::EditNetAddress(uint16_t offset, std::string_view prompt) {
    Play(common::SND_KEY);
    std::string now = link::NetCfgRead(odi_, offset, 4);
    // A short read is padded with zeros so the address always shows 4 parts.
    now.resize(4, '\0');
    ENET_DATA::Address a{};
    for (size_t i = 0; i < 4; ++i) {
        a[i] = static_cast<uint8_t>(now[i]);
    }
    std::string text = AddressText(a);
    bool written = false;
    bool refused = false;
    if (Ask(prompt, text)) {
        std::string problem;
        // On a bad address the problem text from TypedAddressBytes goes to the note service.
        const std::optional<std::string> bytes = TypedAddressBytes(text, problem);
        if (bytes) {
            Write(offset, *bytes);
            link::NetCfgCommit(odi_);
            written = true;
        } else {
            refused = true;
            Play(common::SND_GLUCK);
            if (services_.note) {
                services_.note(problem);
            }
        }
    }
    reread_ = true;
    Changed();
    if (!refused) {
        Play(written ? common::SND_DIDA : common::SND_KEY);
    }
}

void NetConfigSession::EditNetName(uint16_t capacityOffset, uint16_t nameOffset,
                                   std::string_view prompt) {
    Play(common::SND_KEY);
    const std::string cap = link::NetCfgRead(odi_, capacityOffset, 1);
    // The capacity comes from the device's byte; with capacity 0 there is no prompt and nothing is
    // written.
    const size_t capacity = NameCapacity(cap.empty() ? 0 : static_cast<uint8_t>(cap[0]));
    std::string text =
        NameShown(link::NetCfgRead(odi_, nameOffset, static_cast<uint16_t>(capacity)));
    bool written = false;
    if (capacity > 0 && Ask(prompt, text)) {
        // The typed name is not checked against the capacity here; FitName makes it fit `capacity`
        // bytes.
        Write(nameOffset, FitName(text, capacity));
        link::NetCfgCommit(odi_);
        written = true;
    }
    reread_ = true;
    Changed();
    Play(written ? common::SND_DIDA : common::SND_KEY);
}

// The parameter number is not used, and the edit's result is ignored; only the reread and revision
// follow.
void NetConfigSession::EditRelatedParameter(uint16_t, const std::function<int32_t()>& edit) {
    edit();
    reread_ = true;
    Changed();
}

// An index outside the mail texts changes nothing but still rewrites the block.
void NetConfigSession::SmtpEnter(int which, std::string_view text) {
    if (which == SmtpTexts::kPassword) {
        password_ = std::string(text);
        ++passwordRevision_;
    } else if (which >= 0 && which < SmtpTexts::kPassword) {
        shown_.smtp[static_cast<size_t>(which)] = std::string(text);
    }
    Changed();
    WriteSmtpBlock();
}

void NetConfigSession::PasswordEnterUnchanged() {
    WriteSmtpBlock();
}

// Joins the five texts and the password and writes the block fitted to its 127 bytes, then
// commits. The status shows the joined length against 127.
bool NetConfigSession::WriteSmtpBlock() {
    SmtpTexts texts;
    for (size_t i = 0; i < shown_.smtp.size(); ++i) {
        texts.text[i] = shown_.smtp[i];
    }
    texts.text[SmtpTexts::kPassword] = password_;
    const std::string joined = JoinSmtp(texts);
    const size_t length = joined.size();
    if (services_.statusText) {
        services_.statusText(std::to_string(length) + " (127)");
    }
    // The password's bytes never reach the log.
    SmtpTexts shownTexts = texts;
    shownTexts.text[SmtpTexts::kPassword].clear();
    std::string logged = JoinSmtp(shownTexts);
    // Drops the joined texts' last byte, adds one '*' per byte the password adds (3 for "abc") and
    // ends with a zero byte, so the log shows the length but not the password.
    logged.pop_back();
    logged += std::string(JoinSmtp(texts).size() - JoinSmtp(shownTexts).size(), '*');
    logged.push_back('\0');
    Log("smtpSize=<" + std::to_string(length) + ">");
    Log("smtpData=<" + common::EscapeDeviceText(logged) + ">");
    Write(static_cast<uint16_t>(link::kNetCfgMailFirst),
          link::PlFit(joined, ENET_DATA::kSmtpSize, 0));
    const bool committed = link::NetCfgCommit(odi_);
    reread_ = true;
    Changed();
    // An over-long block still reaches the module, fitted to its size, but plays the plain key
    // sound instead of the success sound.
    Play(length <= ENET_DATA::kSmtpSize ? common::SND_DIDA : common::SND_KEY);
    return committed;
}

NetSaveResult NetConfigSession::Save(const std::string& path) {
    if (!recordRead_) {
        // Without a whole record the file would hold empty fields that a
        // later load writes into the module.
        Log("ExportENetConfig=<refused: no configuration read>");
        Play(common::SND_GLUCK);
        return NetSaveResult::kNoRecord;
    }
    if (!WriteOwnerOnly(path, NetConfigFileLines(shown_, password_, key_))) {
        Play(common::SND_GLUCK);
        return NetSaveResult::kWriteFailed;
    }
    if (services_.written) {
        services_.written(path);
    }
    Play(common::SND_KEY);
    return NetSaveResult::kSaved;
}

// Nothing is written to the module before the file, the module's state and the plan are all whole
// and the user has confirmed with a backup path.
NetLoadResult NetConfigSession::Load(const std::string& path) {
    std::vector<std::string> lines;
    if (!common::ReadLines(path, lines)) {
        Play(common::SND_KEY);
        return NetLoadResult::kNotLoaded;
    }
    Log("ImportENetConfig=<" + common::EscapeDeviceText(path) + ">");
    auto tell = [this](const std::string& text, int kind) {
        if (services_.message) {
            services_.message(text, kind, shell::kBtnOk);
        }
    };
    const NetConfigFile file = ReadNetConfigFile(lines);
    // Only a wrong file type stops here; other file errors are carried into the plan, which
    // refuses them after the module is read.
    if (!file.errors.empty() && file.errors[0].key == "FileType") {
        Play(common::SND_GLUCK);
        return NetLoadResult::kWrongType;
    }
    const std::optional<NetDeviceState> before = ReadNetDeviceState(odi_);
    if (!before) {
        tell("The Ethernet configuration cannot be read; nothing loaded.", shell::kMsgError);
        Play(common::SND_GLUCK);
        return NetLoadResult::kIncomplete;
    }
    // Limits come from the device: a reply that fails or names another parameter makes that
    // parameter unreadable.
    const NetConfigPlan plan =
        PlanNetConfig(file, before->record, before->parameters, key_,
                      [this](uint16_t number) -> std::optional<std::pair<int32_t, int32_t>> {
                          const link::Reply<link::PARM_DATA> p = link::ParmRead(odi_, number);
                          if (!p.Ok() || p.code != number) {
                              return std::nullopt;
                          }
                          return std::make_pair(p.minimum, p.maximum);
                      });
    for (const common::InputError& e : plan.errors) {
        Log("RefusedLine=<" + common::EscapeDeviceText(common::InputErrorText(e)) + ">");
    }
    if (!plan.Ok()) {
        tell("The file is refused; nothing loaded.\n" +
                 common::InputErrorsText(path, plan.errors, 10),
             shell::kMsgError);
        Play(common::SND_GLUCK);
        return NetLoadResult::kRefused;
    }
    std::string warnings;
    for (const std::string& w : plan.warnings) {
        Log("Warning=<" + common::EscapeDeviceText(w) + ">");
        warnings += w + "\n";
    }
    const std::vector<common::SettingChange> changes = NetConfigChanges(plan);
    if (changes.empty()) {
        tell(warnings + "The module already holds this configuration; nothing changes.",
             shell::kMsgInformation);
        Play(common::SND_KEY);
        return NetLoadResult::kUnchanged;
    }
    // No backup name, no message service or any answer but OK declines the load.
    const std::string backup =
        services_.newConfigFile ? services_.newConfigFile(std::string(kNetConfigPrefix) + "_BACKUP")
                                : std::string();
    const std::string question = "Load " + path + "?\n" + warnings +
                                 common::ChangesText(changes, "record", 24) +
                                 "The configuration now in the module is saved first to\n" + backup;
    if (backup.empty() || !services_.message ||
        services_.message(question, shell::kMsgConfirmation, shell::kBtnOk | shell::kBtnCancel) !=
            shell::kAnswerOk) {
        Play(common::SND_KEY);
        return NetLoadResult::kDeclined;
    }
    // The backup holds the state the plan was made on.
    if (!WriteOwnerOnly(backup, NetStateFileLines(*before, key_))) {
        tell("The backup " + backup + " cannot be written; nothing loaded.", shell::kMsgError);
        Play(common::SND_GLUCK);
        return NetLoadResult::kNotLoaded;
    }
    if (services_.written) {
        services_.written(backup);
    }
    const NetLoadReport r = ApplyNetConfig(odi_, accessLevel_, plan);
    // The session takes the planned password and drops recordRead_, so a Save needs a fresh read
    // first.
    password_ = SplitSmtp(plan.record.substr(link::kNetCfgMailFirst, ENET_DATA::kSmtpSize))
                    .text[SmtpTexts::kPassword];
    ++passwordRevision_;
    reread_ = true;
    recordRead_ = false;
    Changed();
    Log("cnt=<" + std::to_string(r.written.size()) + ">");
    // The failure message lists the fields holding the file's values, or says the read-back
    // failed, and names the backup.
    if (!r.Complete()) {
        std::string on;
        for (const std::string& k : r.onDevice) {
            on += " " + k;
        }
        tell(std::string("The load is incomplete.\n") +
                 (r.readBack ? "Fields holding the file's values:" + (on.empty() ? " none" : on)
                             : "The configuration could not be read back.") +
                 "\nThe configuration before the load is in\n" + backup,
             shell::kMsgError);
    }
    Play(r.Complete() ? common::SND_DIDA : common::SND_KEY);
    return r.Complete() ? NetLoadResult::kComplete : NetLoadResult::kIncomplete;
}

// Asks for up to 32767 bytes; the lines open with a blank line, the command name and the count of
// bytes received.
std::vector<std::string> NetConfigSession::DumpRecord() {
    const std::string answer = link::NetCfgRead(odi_, 0, 32767);
    std::vector<std::string> lines{"", "GET_IP_CONFIG()",
                                   "cnt=<" + std::to_string(answer.size()) + ">"};
    for (std::string& line : NetConfigDumpLines(answer)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace mzt::ethernet
