/*
 * Turns logger configuration entries into table rows and files and back, and loads them onto the
 * device. LoggerRowText formats an entry against the signal and event chooser texts.
 * LoggerConfigLines writes rows as a QMT_LoggerConfiguration file, and ReadLoggerConfigFile checks
 * such a file into entries. ReadLoggerEntries fetches the device's entries and WriteLoggerEntries
 * clears and rewrites them in maintenance mode. LoadLoggerEntries combines the two into a report
 * of what was written and what the device holds afterwards.
 */
#include "sdcard/LoggerConfig.h"

#include <algorithm>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

constexpr int kLoadHeaderTries = 10;
constexpr char kFileType[] = "QMT_LoggerConfiguration";

uint32_t EventNumber(uint32_t code) {
    return (code >> 24) & 0xF;
}

// The event chooser item of a code (limited to the chooser's last item).
std::string EventItem(uint32_t code, const std::vector<std::string>& eventTexts) {
    if (eventTexts.empty()) {
        return {};
    }
    // Item 0 is "None" and item 1 "(E0) Custom", so event n is item n + 1. Example: with one
    // period the texts hold 3 items, and event 5 gives item min(6, 2) = 2.
    const size_t item = std::min<size_t>(EventNumber(code) + 1, eventTexts.size() - 1);
    return eventTexts[item];
}

// Text shorter than 9 characters gives code 0.
uint32_t ChooserCode(std::string_view text) {
    // "[" and 8 hexadecimal digits.
    return text.size() >= 9 ? common::ParseHex(text.substr(1, 8)) : 0;
}

}  // namespace

// Examples: 45 gives "45s", 90 gives "1min" (rounded down) and 7200 gives "2h"; hours stop at 24.
std::string LoggerPeriodText(uint32_t seconds) {
    if (seconds < 60) {
        return std::to_string(seconds) + "s";
    }
    const uint32_t minutes = seconds / 60;
    if (minutes >= 60) {
        return std::to_string(std::min<uint32_t>(minutes / 60, 24)) + "h";
    }
    return std::to_string(minutes) + "min";
}

// Period i gets event digit (i + 1) & 0xF, so the 16th period shows E0.
std::vector<std::string> LoggerEventTexts(const std::vector<uint32_t>& periods) {
    std::vector<std::string> t = {"None", "(E0) Custom"};
    for (size_t i = 0; i < periods.size(); ++i) {
        t.push_back("(E" + HexDigits((i + 1) & 0xF, 1) + ") " + LoggerPeriodText(periods[i]));
    }
    return t;
}

// Matches on the bits of kLoggerSignalMask only; no match also returns item 0.
int LoggerSignalItem(uint32_t code, const std::vector<std::string>& signalTexts) {
    for (size_t i = 0; i < signalTexts.size(); ++i) {
        if ((ChooserCode(signalTexts[i]) & kLoggerSignalMask) == (code & kLoggerSignalMask)) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

LoggerRow LoggerRowText(uint32_t index, const LoggerEntry& e,
                        const std::vector<std::string>& signalTexts,
                        const std::vector<std::string>& eventTexts) {
    // Columns: 0 index, 1 code as 8 hex digits, 2 the text inside the chooser item's parentheses,
    // 3 "*" for difference mode, 4 track letter, 5 label, 6 the period text, or "0" without an
    // event.
    LoggerRow r;
    if (!e.known) {
        r[0] = std::to_string(index);  // a failed read shows no values
        return r;
    }
    const bool event = (e.code & kLoggerEventBit) != 0;
    const bool diff = (e.code & kLoggerDiffBit) != 0;
    const std::string item = event ? EventItem(e.code, eventTexts) : std::string();
    r[0] = std::to_string(index);
    r[1] = HexDigits(e.code, 8);
    r[2] = event ? common::TextBetween(item, '(', ')') : "";
    r[3] = diff ? "*" : "-";
    r[4] = e.track == 1 ? "B" : "A";
    std::string label;
    for (const std::string& t : signalTexts) {
        if ((ChooserCode(t) & kLoggerSignalMask) == (e.code & kLoggerSignalMask)) {
            // The label starts after the "] " that closes the code: a "]"
            // inside the signal's own name (an index) is part of the label.
            const size_t close = t.find(']');
            label = close != std::string::npos && close + 2 <= t.size() ? t.substr(close + 2) : "";
            break;
        }
    }
    // Example: a chooser text "[<code>] Speed" with difference mode and event 2 gives "Speed
    // (dif/event2)".
    if (event || diff) {
        label += label.empty() ? "(" : " (";
        label += diff ? "dif" : "";
        label += diff && event ? "/" : "";
        label += event ? "event" + std::to_string(EventNumber(e.code)) : "";
        label += ")";
    }
    r[5] = label;
    const size_t space = item.find(' ');
    r[6] = event ? (space == std::string::npos ? "" : item.substr(space + 1)) : "0";
    return r;
}

std::vector<std::string> LoggerSignalTexts(const std::vector<pages::SignalEntry>& catalogue,
                                           bool want16, bool want32, std::string_view search) {
    return pages::SignalChooserTexts(
        pages::FilterSignals(catalogue, true, false, want16, want32, search), true);
}

std::vector<LoggerRow> LoggerRows(const std::vector<LoggerEntry>& entries,
                                  const std::vector<std::string>& signalTexts,
                                  const std::vector<std::string>& eventTexts) {
    std::vector<LoggerRow> rows;
    rows.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        rows.push_back(
            LoggerRowText(static_cast<uint32_t>(i), entries[i], signalTexts, eventTexts));
    }
    return rows;
}

std::vector<std::string> LoggerConfigLines(const std::vector<LoggerRow>& rows) {
    std::vector<std::string> lines = {common::HeaderLine(kFileType)};
    for (const LoggerRow& r : rows) {
        // Rows whose code parses to zero are left out of the file.
        if (common::ParseHex(r[1]) == 0) {
            continue;
        }
        // Interval is ParseDuration's value for the period text, written as 8 hex digits; Target
        // is 1 for track B, else 0.
        const auto ms = static_cast<uint32_t>(common::ParseDuration(r[6]));
        lines.push_back("Code=<" + r[1] + "> Interval=<" + HexDigits(ms, 8) + "> Target=<" +
                        (r[4] == "B" ? "1" : "0") + "> Ivl=<" + r[6] + "> Mode=<" + r[2] +
                        "> Label=<" + r[5] + ">");
    }
    return lines;
}

LoggerConfigFile ReadLoggerConfigFile(const std::vector<std::string>& lines, uint32_t maxEntries) {
    LoggerConfigFile file;
    auto refuse = [&file](size_t line, std::string_view key, std::string reason) {
        file.errors.push_back({line, std::string(key), std::move(reason)});
    };
    if (lines.empty() || !common::HasFileType(lines[0], kFileType)) {
        refuse(1, "FileType", "not a " + std::string(kFileType) + " file");
        return file;
    }
    maxEntries = std::min<uint32_t>(maxEntries, 0xFFFF);
    size_t last = lines.size();
    while (last > 1 && lines[last - 1].find_first_not_of(" \t") == std::string::npos) {
        --last;  // blank lines at the end
    }
    const size_t count = last - 1;
    if (count > maxEntries) {
        refuse(1 + maxEntries + 1, "",
               "the file holds " + std::to_string(count) + " entries; the device holds at most " +
                   std::to_string(maxEntries));
        return file;
    }
    // Errors are collected over every line and field rather than stopping at the first, so one
    // pass reports them all.
    for (size_t i = 1; i < last; ++i) {
        const size_t lineNo = i + 1;
        const common::LinePairs pairs = common::PairsOfLine(lines[i]);
        if (pairs.junk || pairs.pairs.empty()) {
            refuse(lineNo, "",
                   pairs.junk ? "not a line of Key=<Value> pairs"
                              : "blank line inside the entries (it would leave entry " +
                                    std::to_string(i - 1) + " empty)");
            continue;
        }
        for (const std::string& key : pairs.duplicates) {
            refuse(lineNo, key, "given twice");
        }
        link::SDC_LOGCFG e;
        for (const link::SettingField<link::SDC_LOGCFG>& f : link::kLogCfgSettings) {
            const std::string* text = pairs.Find(f.key);
            if (text == nullptr) {
                refuse(lineNo, f.key, "missing");
                continue;
            }
            const std::optional<int64_t> v = f.hex ? common::StrictHex(*text, f.maximum)
                                                   : common::StrictDec(*text, f.minimum, f.maximum);
            if (!v) {
                refuse(lineNo, f.key, common::NumberReason(*text, f.hex, f.minimum, f.maximum));
                continue;
            }
            f.set(e, *v);
        }
        // A zero code stores track 0, whatever the file says.
        file.entries.push_back({e.code, e.code != 0 ? e.track : 0, true});
    }
    // Any error drops all entries, so a file loads completely or not at all.
    if (!file.errors.empty()) {
        file.entries.clear();
    }
    return file;
}

// Entries are compared slot by slot up to the longer list, a missing slot taken as a default
// entry. The track is compared only where a nonzero code is wanted.
std::vector<common::SettingChange> LoggerChanges(const std::vector<LoggerEntry>& device,
                                                 const std::vector<LoggerEntry>& entries) {
    std::vector<common::SettingChange> changes;
    const size_t n = std::max(device.size(), entries.size());
    for (size_t i = 0; i < n; ++i) {
        const LoggerEntry now = i < device.size() ? device[i] : LoggerEntry{};
        const LoggerEntry wanted = i < entries.size() ? entries[i] : LoggerEntry{};
        const int index = static_cast<int>(i);
        if (now.code != wanted.code) {
            changes.push_back(
                {index, "Code", common::HexDigits(now.code, 8), common::HexDigits(wanted.code, 8)});
        }
        if (wanted.code != 0 && now.track != wanted.track) {
            changes.push_back(
                {index, "Target", std::to_string(now.track), std::to_string(wanted.track)});
        }
    }
    return changes;
}

std::vector<std::string> LoggerFilterCodes(const std::vector<LoggerRow>& rows) {
    std::vector<std::string> codes;
    for (const LoggerRow& r : rows) {
        // Column 7 is not filled by LoggerRowText. A row is taken when that column is set and its
        // code has at least 8 characters and parses to nonzero.
        if (!r[7].empty() && r[1].size() >= 8 && common::ParseHex(r[1]) != 0) {
            codes.push_back(r[1]);
        }
    }
    return codes;
}

std::vector<LoggerEntry> ReadLoggerEntries(link::Odi& odi, CardJob& job) {
    const link::Reply<link::PartitionState> state = link::SdcRead(odi, link::kPartitionDLogA);
    if (!state.Ok()) {
        return {};
    }
    // Slots are sized by cfgMaxEntries of partition A. Fetching stops once cfgSignalsCnt nonzero
    // codes were found, and a mask bit of zero skips a slot. Skipped slots stay default; a failed
    // fetch leaves the slot unknown, which LoggerRowText shows as its index only.
    const uint32_t n = state.Record().cfgMaxEntries;
    const uint32_t used = state.Record().cfgSignalsCnt;
    const link::Bytes mask = link::SdcLogCfgMask(odi);
    std::vector<LoggerEntry> entries(n);
    job.ProgressBegin("Read cfg", n > 0 ? n - 1 : 0);
    ServeThrottle serve(job);
    uint32_t found = 0;
    for (uint32_t i = 0; i < n; ++i) {
        serve.Tick([&] { job.ProgressStep(i); });
        if (found < used && (mask.empty() || link::SdcLogCfgMaskBit(mask, i))) {
            const link::Reply<link::SDC_LOGCFG> e =
                link::SdcLogCfgRead(odi, static_cast<uint16_t>(i));
            if (e.Ok()) {
                entries[i] = {e.Record().code, e.Record().track};
                found += e.Record().code != 0 ? 1 : 0;
            } else {
                entries[i].known = false;
            }
        }
    }
    job.ProgressEnd();
    return entries;
}

bool WriteLoggerEntries(link::Odi& odi, CardJob& job, const std::vector<LoggerEntry>& entries,
                        std::vector<int>* written) {
    // Entering maintenance is not checked on its own: the clear and the writes
    // that follow are.
    (void)link::SysMaintenance(odi, true);
    odi.OdiSetHeaderTries(kLoadHeaderTries);
    // The clear runs even for an empty list, leaving the device with no entries; the writes then
    // fill only slots with a nonzero code, in order.
    bool acknowledged = link::SdcLogCfgClear(odi).Ok();
    if (acknowledged && !entries.empty() && !job.Stopping()) {
        job.ProgressBegin("Loading", static_cast<int64_t>(entries.size()) - 1);
        ServeThrottle serve(job);
        // The first refused write or a stop request ends the loop; `written` lists the slots
        // acknowledged before that.
        for (size_t i = 0; i < entries.size() && acknowledged && !job.Stopping(); ++i) {
            serve.Tick([&] { job.ProgressStep(static_cast<int64_t>(i)); });
            if (entries[i].code != 0) {
                acknowledged = link::SdcLogCfgWrite(odi, static_cast<uint16_t>(i), entries[i].code,
                                                    static_cast<uint16_t>(entries[i].track))
                                   .Ok();
                if (acknowledged && written != nullptr) {
                    written->push_back(static_cast<int>(i));
                }
            }
        }
        job.ProgressEnd();
    }
    // Tried whatever happened before; the writes' results decide the outcome.
    (void)link::SysMaintenance(odi, false);
    return acknowledged && odi.Config().Connected && !job.Stopping();
}

common::LoadReport LoadLoggerEntries(link::Odi& odi, CardJob& job,
                                     const std::vector<LoggerEntry>& entries) {
    common::LoadReport report;
    WriteLoggerEntries(odi, job, entries, &report.written);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i);
        if (entries[i].code != 0 && std::find(report.written.begin(), report.written.end(),
                                              index) == report.written.end()) {
            report.notWritten.push_back(index);
        }
    }
    // Without a link or after a stop, no read-back is tried and readBack is not set.
    if (!odi.Config().Connected || job.Stopping()) {
        return report;
    }
    const std::vector<LoggerEntry> back = ReadLoggerEntries(odi, job);
    // The comparison is made only when every slot came back known.
    if (back.empty() || !odi.Config().Connected ||
        std::any_of(back.begin(), back.end(), [](const LoggerEntry& e) { return !e.known; })) {
        return report;
    }
    report.readBack = true;
    for (size_t i = 0; i < std::max(back.size(), entries.size()); ++i) {
        const LoggerEntry now = i < back.size() ? back[i] : LoggerEntry{};
        const LoggerEntry wanted = i < entries.size() ? entries[i] : LoggerEntry{};
        const bool holds =
            now.code == wanted.code && (wanted.code == 0 || now.track == wanted.track);
        // A slot wanted empty and found empty is listed nowhere. A wanted code that holds goes to
        // onDevice; any mismatch, including a code left where none is wanted, goes to differing.
        if (wanted.code != 0 || !holds) {
            (holds ? report.onDevice : report.differing).push_back(static_cast<int>(i));
        }
    }
    return report;
}

}  // namespace mzt::sdcard
