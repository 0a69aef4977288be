/*
 * Turns a configuration file into checked values, lays them over the module's record, lists what
 * differs, writes it and reads it back. ReadNetConfigFile checks only what needs no module.
 * PlanNetConfig copies the record read as `before` into `record` and replaces the fields, mail
 * texts and parameters the file names; on any error it resets both to what the module holds.
 * NetConfigChanges and ApplyNetConfig each compare `before` with `record`, so only fields whose
 * bytes or texts differ are shown or written. ReadNetDeviceState supplies the starting state and
 * the read-back, and NetStateFileLines turns a state back into file lines.
 */
#include "ethernet/NetConfigLoad.h"

#include "common/TaggedFile.h"
#include "link/CommandsNet.h"
#include "link/CommandsTables.h"
#include "link/Payload.h"

namespace mzt::ethernet {

namespace {

using link::NetSettingKind;

// A MAC key in a file is accepted but never taken; it is still recorded as seen, so giving it
// twice is an error.
constexpr std::string_view kMacKey = "MACAddress";

std::optional<std::string> StrictAddress(std::string_view text) {
    std::string out;
    size_t from = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.', from);
        const bool last = part == 3;
        // The first three parts must end at a dot and the fourth must not: "1.2.3" fails at part 2
        // (no dot where one is needed) and "1.2.3.4.5" fails at part 3 (a dot where none may be).
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const std::string_view piece =
            text.substr(from, last ? std::string_view::npos : dot - from);
        // An empty part, as in "1..2.3", is refused, and a leading sign is refused here before the
        // number is read.
        if (piece.empty() || piece[0] == '-' || piece[0] == '+') {
            return std::nullopt;
        }
        const std::optional<int64_t> v = common::StrictDec(piece, 0, 255);
        if (!v) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*v));
        // After the last part `dot` is npos and `from` wraps to 0, but the loop ends, so it is not
        // used.
        from = dot + 1;
    }
    return out;
}

// A port is 0..65535 written without a sign.
std::optional<int64_t> StrictPort(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        return std::nullopt;
    }
    return common::StrictDec(text, 0, 0xFFFF);
}

// Low byte first: 8080 (0x1F90) gives the bytes 0x90, 0x1F.
std::string Le16(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Reverses Le16: the bytes 0x90, 0x1F give 0x1F90 = 8080. Needs at + 1 inside the record.
uint32_t U16At(const std::string& record, size_t at) {
    return static_cast<uint8_t>(record[at]) |
           static_cast<uint32_t>(static_cast<uint8_t>(record[at + 1])) << 8;
}

// The name's capacity comes from a byte of the record passed in, so it is the capacity of that
// record, before or planned.
size_t CapacityOf(const std::string& record) {
    return NameCapacity(static_cast<uint8_t>(record[link::kNetCfgNameCapacityAt]));
}

// The bytes a setting takes in the record.
std::pair<size_t, size_t> Span(const link::NetSetting& s, const std::string& record) {
    switch (s.kind) {
        case NetSettingKind::kAddress:
            return {s.offset, 4};
        case NetSettingKind::kPort:
            return {s.offset, 2};
        case NetSettingKind::kDhcp:
            return {s.offset, 1};
        case NetSettingKind::kName:
            return {s.offset, CapacityOf(record)};
    }
    // A kind not handled takes no bytes; an empty span compares equal, so ApplyNetConfig never
    // writes it.
    return {s.offset, 0};
}

// A setting as its file writes it.
std::string SettingText(const link::NetSetting& s, const std::string& record) {
    switch (s.kind) {
        case NetSettingKind::kAddress: {
            ENET_DATA::Address a{};
            for (size_t i = 0; i < 4; ++i) {
                a[i] = static_cast<uint8_t>(record[s.offset + i]);
            }
            return AddressText(a);
        }
        case NetSettingKind::kPort:
            return std::to_string(U16At(record, s.offset));
        case NetSettingKind::kDhcp:
            return (static_cast<uint8_t>(record[s.offset]) & ENET_DATA::kFlagDhcp) != 0 ? "1" : "0";
        case NetSettingKind::kName:
            return NameShown(record.substr(s.offset, CapacityOf(record)));
    }
    return {};
}

// The record must reach kNetCfgMailEnd; plan records are padded to ENET_DATA::kSize.
std::string MailBlock(const std::string& record) {
    return record.substr(link::kNetCfgMailFirst, link::kNetCfgMailEnd - link::kNetCfgMailFirst);
}

}  // namespace

// Line numbers are 1-based (index i is line i + 1). A missing or wrong file type stops at once
// with a single "FileType" error, which the session uses to tell a wrong file from a bad one;
// every other fault is collected and reading goes on.
NetConfigFile ReadNetConfigFile(const std::vector<std::string>& lines) {
    NetConfigFile file;
    auto refuse = [&file](size_t line, std::string_view key, std::string reason) {
        file.errors.push_back({line, std::string(key), std::move(reason)});
    };
    if (lines.empty() || !common::HasFileType(lines[0], kNetConfigFileType)) {
        refuse(1, "FileType", "not a " + std::string(kNetConfigFileType) + " file");
        return file;
    }
    // Each key with the line it first stood on, matched with SameKey; a repeat is never added, so
    // each key appears once.
    std::vector<std::pair<std::string, size_t>> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t lineNo = i + 1;
        const common::LinePairs pairs = common::PairsOfLine(lines[i]);
        // A line that is not pairs is refused whole, none of its pairs taken.
        if (pairs.junk) {
            refuse(lineNo, "", "not a line of Key=<Value> pairs");
            continue;
        }
        for (const auto& [key, value] : pairs.pairs) {
            bool twice = false;
            for (const auto& [k, at] : seen) {
                if (common::SameKey(k, key)) {
                    refuse(lineNo, key, "given twice (first on line " + std::to_string(at) + ")");
                    twice = true;
                }
            }
            if (twice) {
                continue;
            }
            // Recorded before its value is checked, so a refused value still makes a later repeat
            // a duplicate.
            seen.emplace_back(key, lineNo);
            const NetFileValue v{lineNo, value};
            if (common::SameKey(key, kMacKey)) {
                continue;  // the module's own, never written
            }
            bool known = false;
            // A key is tried against every table; any match makes it known, even when its value is
            // refused, so a bad value gives one error and no "unknown key" too.
            for (size_t s = 0; s < std::size(link::kNetSettings); ++s) {
                const link::NetSetting& setting = link::kNetSettings[s];
                if (!common::SameKey(key, setting.key)) {
                    continue;
                }
                known = true;
                bool ok = true;
                // Only the text is kept; PlanNetConfig parses it again.
                if (setting.kind == NetSettingKind::kAddress && !StrictAddress(value)) {
                    ok = false;
                    refuse(lineNo, setting.key,
                           "'" + value + "' is no address of 4 parts 0..255 (a.b.c.d)");
                } else if (setting.kind == NetSettingKind::kPort && !StrictPort(value)) {
                    ok = false;
                    refuse(lineNo, setting.key, common::NumberReason(value, false, 0, 0xFFFF));
                } else if (setting.kind == NetSettingKind::kName && !common::PrintableText(value)) {
                    ok = false;
                    refuse(lineNo, setting.key, "holds control bytes");
                }
                if (ok) {
                    file.settings[s] = v;
                }
            }
            for (size_t m = 0; m < std::size(kNetMailKeys); ++m) {
                if (common::SameKey(key, kNetMailKeys[m])) {
                    known = true;
                    if (!common::PrintableText(value)) {
                        refuse(lineNo, kNetMailKeys[m], "holds control bytes");
                    } else {
                        file.mail[m] = v;
                    }
                }
            }
            // The password is not checked here; that needs the scramble key, which PlanNetConfig
            // has.
            if (common::SameKey(key, kNetPasswordKey)) {
                known = true;
                file.password = v;
            }
            for (size_t p = 0; p < std::size(kNetParameterKeys); ++p) {
                if (common::SameKey(key, kNetParameterKeys[p].key)) {
                    known = true;
                    // Here a parameter need only fit 32 bits; the device's own limits are checked
                    // in PlanNetConfig, which uses the stored line to place its error.
                    const std::optional<int64_t> n = common::StrictDec(value, INT32_MIN, INT32_MAX);
                    if (!n) {
                        refuse(lineNo, kNetParameterKeys[p].key,
                               common::NumberReason(value, false, INT32_MIN, INT32_MAX));
                    } else {
                        file.parameters[p] = static_cast<int32_t>(*n);
                        file.parameterLines[p] = lineNo;
                    }
                }
            }
            if (!known) {
                refuse(lineNo, key, "unknown key");
            }
        }
    }
    return file;
}

// Works on a copy of the module's record, so every field the file does not name keeps the module's
// bytes; errors from the file are carried over and refuse the plan as a whole.
NetConfigPlan PlanNetConfig(const NetConfigFile& file, const std::string& before,
                            const std::array<int32_t, std::size(kNetParameterKeys)>& parameters,
                            const ScrambleKey& key, const ParameterRange& range) {
    NetConfigPlan plan;
    plan.errors = file.errors;
    plan.before = before;
    // Padded with zeros to the full size so every offset read below lies inside the record.
    plan.before.resize(ENET_DATA::kSize, '\0');
    plan.record = plan.before;
    plan.parametersBefore = parameters;
    std::string& r = plan.record;
    for (size_t s = 0; s < std::size(link::kNetSettings); ++s) {
        if (!file.settings[s]) {
            continue;
        }
        const link::NetSetting& setting = link::kNetSettings[s];
        const NetFileValue& v = *file.settings[s];
        switch (setting.kind) {
            case NetSettingKind::kAddress:
                // Values were checked when the file was read, so this parse succeeds for them;
                // should it not, the field keeps the module's bytes.
                if (const std::optional<std::string> bytes = StrictAddress(v.text)) {
                    r.replace(setting.offset, 4, *bytes);
                }
                break;
            case NetSettingKind::kPort:
                if (const std::optional<int64_t> port = StrictPort(v.text)) {
                    r.replace(setting.offset, 2, Le16(static_cast<uint32_t>(*port)));
                }
                break;
            // Only the DHCP bit is set or cleared; the other bits of the flag byte keep the
            // module's values.
            case NetSettingKind::kDhcp: {
                auto flags = static_cast<uint8_t>(r[setting.offset]);
                flags = common::ParseFlag(v.text) ? flags | ENET_DATA::kFlagDhcp
                                                  : flags & ~ENET_DATA::kFlagDhcp;
                r[setting.offset] = static_cast<char>(flags);
                break;
            }
            case NetSettingKind::kName: {
                // A name longer than the record's capacity is an error, not cut; a shorter one is
                // made to fill exactly `capacity` bytes, so the record's layout keeps its size.
                const size_t capacity = CapacityOf(r);
                if (v.text.size() > capacity) {
                    plan.errors.push_back({v.line, setting.key,
                                           std::to_string(v.text.size()) +
                                               " bytes; the module's name holds at most " +
                                               std::to_string(capacity)});
                } else {
                    r.replace(setting.offset, capacity, FitName(v.text, capacity));
                }
                break;
            }
        }
    }
    // The mail block: the module's texts, replaced by those the file names.
    SmtpTexts texts = SplitSmtp(MailBlock(plan.before));
    size_t lastMailLine = 0;
    std::string lastMailKey;
    for (size_t m = 0; m < std::size(kNetMailKeys); ++m) {
        if (file.mail[m]) {
            texts.text[m] = file.mail[m]->text;
            if (file.mail[m]->line >= lastMailLine) {
                lastMailLine = file.mail[m]->line;
                lastMailKey = kNetMailKeys[m];
            }
        }
    }
    if (file.password) {
        // An empty password clears the module's; a non-empty one must unscramble with `key`, else
        // the module keeps its own and only a warning is given.
        if (file.password->text.empty()) {
            texts.text[SmtpTexts::kPassword].clear();
        } else if (const std::optional<std::string> password =
                       UnscramblePassword(file.password->text, key)) {
            texts.text[SmtpTexts::kPassword] = *password;
        } else {
            plan.warnings.push_back(
                "line " + std::to_string(file.password->line) + ", key " + kNetPasswordKey +
                ": saved with another scramble key or damaged; the module keeps its password");
        }
        if (file.password->line >= lastMailLine) {
            lastMailLine = file.password->line;
            lastMailKey = kNetPasswordKey;
        }
    }
    const std::string joined = JoinSmtp(texts);
    // The joined size counts the texts' ends, so it can exceed the sum of the text lengths.
    if (joined.size() > ENET_DATA::kSmtpSize) {
        plan.errors.push_back({lastMailLine, lastMailKey,
                               "the mail texts take " + std::to_string(joined.size()) +
                                   " bytes with their ends; the module holds " +
                                   std::to_string(ENET_DATA::kSmtpSize)});
    } else if (JoinSmtp(SplitSmtp(MailBlock(r))) != joined) {
        // Rewritten only when a text changes, so that a file that names
        // the module's own texts leaves the block's bytes alone.
        r.replace(link::kNetCfgMailFirst, ENET_DATA::kSmtpSize,
                  link::PlFit(joined, ENET_DATA::kSmtpSize, 0));
    }
    for (size_t p = 0; p < std::size(kNetParameterKeys); ++p) {
        if (!file.parameters[p]) {
            continue;
        }
        const int32_t value = *file.parameters[p];
        // Without a range function, or with an unreadable parameter, the value is refused, so no
        // parameter is planned without its device limits.
        const std::optional<std::pair<int32_t, int32_t>> limits =
            range ? range(kNetParameterKeys[p].number) : std::nullopt;
        if (!limits) {
            plan.errors.push_back({file.parameterLines[p], kNetParameterKeys[p].key,
                                   "the device's parameter " +
                                       std::to_string(kNetParameterKeys[p].number) +
                                       " cannot be read"});
        } else if (value < limits->first || value > limits->second) {
            plan.errors.push_back({file.parameterLines[p], kNetParameterKeys[p].key,
                                   std::to_string(value) + " is outside " +
                                       std::to_string(limits->first) + ".." +
                                       std::to_string(limits->second)});
        } else {
            plan.parameters[p] = value;
        }
    }
    // Any error discards the whole plan: with the record equal to `before` and no parameters,
    // NetConfigChanges lists nothing and ApplyNetConfig writes nothing.
    if (!plan.errors.empty()) {
        plan.record = plan.before;
        plan.parameters = {};
    }
    return plan;
}

// Compares the shown text of each field, so bytes that do not change the shown text make no entry.
// Mail texts are compared after splitting the block, and a parameter only when planned and
// different from the module's value.
std::vector<common::SettingChange> NetConfigChanges(const NetConfigPlan& plan) {
    std::vector<common::SettingChange> changes;
    for (const link::NetSetting& s : link::kNetSettings) {
        const std::string now = SettingText(s, plan.before);
        const std::string wanted = SettingText(s, plan.record);
        if (now != wanted) {
            changes.push_back({0, s.key, now, wanted});
        }
    }
    const SmtpTexts now = SplitSmtp(MailBlock(plan.before));
    const SmtpTexts wanted = SplitSmtp(MailBlock(plan.record));
    for (size_t m = 0; m < std::size(kNetMailKeys); ++m) {
        if (now.text[m] != wanted.text[m]) {
            changes.push_back({0, kNetMailKeys[m], now.text[m], wanted.text[m]});
        }
    }
    if (now.text[SmtpTexts::kPassword] != wanted.text[SmtpTexts::kPassword]) {
        changes.push_back({0, kNetPasswordKey, "***", "***"});
    }
    for (size_t p = 0; p < std::size(kNetParameterKeys); ++p) {
        if (plan.parameters[p] && *plan.parameters[p] != plan.parametersBefore[p]) {
            changes.push_back({0, kNetParameterKeys[p].key,
                               std::to_string(plan.parametersBefore[p]),
                               std::to_string(*plan.parameters[p])});
        }
    }
    return changes;
}

// Fails unless the link stays connected, the last result is OK and the whole record arrives; a
// longer answer is cut to the record size. Each parameter's reply must carry the number asked for,
// or the whole state is nullopt.
std::optional<NetDeviceState> ReadNetDeviceState(link::Odi& odi) {
    NetDeviceState state;
    state.record = link::NetCfgRead(odi, 0, ENET_DATA::kSize);
    if (!odi.Connected() || odi.OdiLastResult() != link::kOdiOk ||
        state.record.size() < ENET_DATA::kSize) {
        return std::nullopt;
    }
    state.record.resize(ENET_DATA::kSize);
    for (size_t p = 0; p < std::size(kNetParameterKeys); ++p) {
        const link::Reply<link::PARM_DATA> parm = link::ParmRead(odi, kNetParameterKeys[p].number);
        if (!parm.Ok() || parm.code != kNetParameterKeys[p].number) {
            return std::nullopt;
        }
        state.parameters[p] = parm.value;
    }
    return state;
}

// Pieces are the settings whose bytes differ plus the mail block as one piece, "Smtp". Writing
// stops at the first refused piece and the rest are listed as not written; a commit follows only
// when something was written and all of it was taken. Parameters go after the commit, and only
// while nothing has failed. The read-back compares the device with the plan, piece by piece.
NetLoadReport ApplyNetConfig(link::Odi& odi, uint16_t accessLevel, const NetConfigPlan& plan) {
    NetLoadReport report;
    struct Piece {
        std::string key;
        size_t at;
        size_t size;
    };
    std::vector<Piece> pieces;
    for (const link::NetSetting& s : link::kNetSettings) {
        // The name's span uses the planned record's capacity byte.
        const auto [at, size] = Span(s, plan.record);
        if (plan.before.compare(at, size, plan.record, at, size) != 0) {
            pieces.push_back({s.key, at, size});
        }
    }
    const size_t mailSize = ENET_DATA::kSmtpSize;
    if (plan.before.compare(link::kNetCfgMailFirst, mailSize, plan.record, link::kNetCfgMailFirst,
                            mailSize) != 0) {
        pieces.push_back({"Smtp", link::kNetCfgMailFirst, mailSize});
    }
    bool failed = false;
    for (const Piece& p : pieces) {
        if (!failed) {
            failed = !link::NetCfgWrite(odi, static_cast<uint16_t>(p.at),
                                        plan.record.substr(p.at, p.size))
                          .Ok();
        }
        (failed ? report.notWritten : report.written).push_back(p.key);
    }
    // With no pieces there is no commit; a failed commit moves every written piece to notWritten,
    // keeping them first in the list.
    if (!pieces.empty() && !failed && !link::NetCfgCommit(odi)) {
        failed = true;
        // Not committed: nothing written counts as taken.
        report.notWritten.insert(report.notWritten.begin(), report.written.begin(),
                                 report.written.end());
        report.written.clear();
    }
    for (size_t p = 0; p < std::size(kNetParameterKeys); ++p) {
        // Same selection as NetConfigChanges: planned and different from the module's value.
        if (!plan.parameters[p] || *plan.parameters[p] == plan.parametersBefore[p]) {
            continue;
        }
        const bool taken = !failed && link::ParmWriteAccepted(odi, kNetParameterKeys[p].number,
                                                              accessLevel, *plan.parameters[p]);
        // One refused parameter stops the rest; they are listed as not written.
        failed = failed || !taken;
        (taken ? report.written : report.notWritten).push_back(kNetParameterKeys[p].key);
    }
    // Without a read-back `readBack` stays false, so Complete() is false whatever was written.
    if (!odi.Connected()) {
        return report;
    }
    const std::optional<NetDeviceState> after = ReadNetDeviceState(odi);
    if (!after) {
        return report;
    }
    report.readBack = true;
    for (const Piece& p : pieces) {
        const bool holds = after->record.compare(p.at, p.size, plan.record, p.at, p.size) == 0;
        (holds ? report.onDevice : report.differing).push_back(p.key);
    }
    for (size_t p = 0; p < std::size(kNetParameterKeys); ++p) {
        if (plan.parameters[p] && *plan.parameters[p] != plan.parametersBefore[p]) {
            const bool holds = after->parameters[p] == *plan.parameters[p];
            (holds ? report.onDevice : report.differing).push_back(kNetParameterKeys[p].key);
        }
    }
    return report;
}

// The record is decoded for display, but the address and mask are replaced by the configured
// values read at their offsets. Parameters follow kNetParameterKeys order (alarm, NTP, SMTP), and
// the password is taken from the record's mail block.
std::vector<std::string> NetStateFileLines(const NetDeviceState& state, const ScrambleKey& key) {
    NetConfigShown shown;
    const link::Decoded<ENET_DATA> record = link::Decode<ENET_DATA>(state.record);
    ShowRecord(record.value, shown);
    // The file holds the configured address and mask, which a load writes.
    for (const link::NetSetting& s : link::kNetSettings) {
        if (s.offset == link::kNetCfgDefaultIpAt) {
            shown.ipAddress = SettingText(s, state.record);
        } else if (s.offset == link::kNetCfgDefaultMaskAt) {
            shown.subnetMask = SettingText(s, state.record);
        }
    }
    shown.alarmEnabled = std::to_string(state.parameters[0]);
    shown.ntpEnabled = std::to_string(state.parameters[1]);
    shown.smtpEnabled = std::to_string(state.parameters[2]);
    const SmtpTexts texts = SplitSmtp(MailBlock(state.record));
    return NetConfigFileLines(shown, texts.text[SmtpTexts::kPassword], key);
}

}  // namespace mzt::ethernet
