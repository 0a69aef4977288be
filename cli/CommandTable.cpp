/*
 * Holds the constant table of every command and builds the lookup, the "needs" message and the
 * help text from it; no other state is kept, and each call splits the names into words again.
 * FindCommand takes the first row whose whole name begins the given words. When no row matches, it
 * finds the longest run of words that still begins some name and lets WhatFollows list what may
 * come next. CommandHelp reuses FindCommand and otherwise falls back to every row beginning with
 * the words. CommandsText wraps each row's help into a column through Wrapped.
 */
#include "cli/CommandTable.h"

#include <algorithm>
#include <sstream>

#include "cli/CliSnapshot.h"
#include "cli/Commands.h"

namespace mzt::cli {

namespace {

// "batch -" is taken apart by the argument handling and run by the runner;
// as a line of its own input it is refused.
bool PrepareBatch(std::string_view, const Words&, PreparedCommand&, Refusal& why) {
    // This always refuses, so a "batch -" line read inside batch input fails with this usage error
    // instead of starting another batch.
    return UsageError(why, "'batch -' is the only command of its run");
}

// The order of the rows is the order of the usage text, and FindCommand returns the first row
// whose full name begins the words. No name here is a whole prefix of another, so a bare "param"
// or "logger config" matches no row and reaches WhatFollows. Each prepare is a Bind instantiation,
// except snapshot compare and batch, which give a PrepareFunction directly.
constexpr CliCommand kCommands[] = {
    {"list", "", "the controllers, one per line:\n<description> USB:[<serial>]", Needs::kNothing,
     Bind<NoArgs, ParseNoArgs, RunList>},
    {"info", "", "every field of the system data, one Key=<Value> line per field in record order",
     Needs::kDevice, Bind<NoArgs, ParseNoArgs, RunInfo>},
    {"status", "",
     "every field of the system status, likewise; fields with a unit again as the window shows "
     "them (temperature0Celsius=<41.2>)",
     Needs::kDevice, Bind<NoArgs, ParseNoArgs, RunStatus>},
    {"param get", "N", "the fields of parameter N (position or number)", Needs::kDevice,
     Bind<ParamArgs, ParseParamGet, RunParamGet>},
    {"param set", "N VALUE",
     "writes VALUE and prints the value the device holds; a VALUE outside the parameter's range "
     "is refused before anything is written",
     Needs::kDevice, Bind<ParamArgs, ParseParamSet, RunParamSet>},
    {"raw", "CMD SUB [HEX]",
     "sends one transaction: command and sub-command in hexadecimal, optional payload as "
     "hexadecimal bytes; prints Result=<code> and Payload=<hex>, also when the device refuses",
     Needs::kDevice, Bind<RawArgs, ParseRaw, RunRaw>},
    {"limitators save", "FILE",
     "writes the limitator channels to FILE (FileType QMT_LimitatorsConfiguration); prints "
     "File=<path> and Channels=<count>",
     Needs::kDevice, Bind<SaveArgs, ParseSave, RunLimitatorsSave>},
    {"limitators load", "FILE [--dry-run]",
     "checks the whole FILE against the device, prints one Change=<kind> Channel=<n> "
     "Field=<key> Device=<v> File=<v> line per setting it changes and Changes=<n>; without "
     "--dry-run then saves what it overwrites (Backup=<path>, in Config/ of the current "
     "folder), writes the channels, reads them back and prints Written=<...>, OnDevice=<...> "
     "and Load=<complete> or Load=<incomplete> (exit 1)",
     Needs::kDevice, Bind<LoadArgs, ParseLimitatorsLoad, RunLimitatorsLoad>},
    {"multiplexer save", "FILE",
     "writes the multiplexer channels to FILE (FileType QMT_LMultiplexerConfiguration); prints "
     "File=<path> and Channels=<count>",
     Needs::kDevice, Bind<SaveArgs, ParseSave, RunMultiplexerSave>},
    {"multiplexer load", "FILE [--dry-run]",
     "the same as limitators load for the multiplexer channels", Needs::kDevice,
     Bind<LoadArgs, ParseMultiplexerLoad, RunMultiplexerLoad>},
    {"events", "",
     "reads the SD card's event log into a new file in Events/ of the current folder; prints "
     "File=<path>. A read-out cut short exits with 1 and its file ends with\n"
     "THERE WERE ERRORS, FILE MAY BE CORRUPTED!",
     Needs::kDevice, Bind<NoArgs, ParseNoArgs, RunEvents>},
    {"logger read", "A|B [--codes CODE,CODE...]",
     "reads data logger partition A or B (a or b alike) into a new QMT_LoggerData file in "
     "Logger/; prints File=<path>. The value columns are the codes given (hexadecimal), else "
     "the device's configured logger entries",
     Needs::kDevice, Bind<LoggerReadArgs, ParseLoggerRead, RunLoggerRead>},
    {"logger config save", "FILE",
     "writes the device's logger configuration into the QMT_LoggerConfiguration file FILE; "
     "prints Entries=<count> and, when there is an entry, File=<path>",
     Needs::kDevice, Bind<SaveArgs, ParseSave, RunLoggerConfigSave>},
    {"logger config load", "FILE [--dry-run]",
     "replaces the device's logger configuration by the entries of FILE, checked whole first; "
     "difference, backup (in Logger/) and read-back as for limitators load",
     Needs::kDevice, Bind<LoadArgs, ParseLoggerConfigLoad, RunLoggerConfigLoad>},
    {"dump", "FIRST-LAST",
     "dumps SD card blocks FIRST to LAST (decimal) into a new QMT_SdcDump file in Data/; prints "
     "File=<path> and Blocks=<count>. A range beyond the card is refused (exit 3). A dump cut "
     "short exits with 1 and its file is marked as for events",
     Needs::kDevice, Bind<DumpArgs, ParseDump, RunDump>},
    {"restore", "[--dry-run] FILE",
     "writes the blocks of a QMT_SdcDump file back onto the SD card. The whole file is checked "
     "first (line and reason of a refusal on standard error, exit 3, nothing written); the "
     "blocks it overwrites are saved first (Backup=<path>, a dump file in Data/); every block "
     "is read back after writing. --dry-run prints Change=<block> Block=<n> for each block that "
     "would change and Changes=<count>, and writes nothing. The progress of events, dump and "
     "restore is shown on standard error when that is a terminal",
     Needs::kDevice, Bind<RestoreArgs, ParseRestore, RunRestore>},
    {"netcfg save", "FILE",
     "writes the Ethernet configuration to FILE (readable by the owner only; the mail password "
     "scrambled with the key of MZT.ini [Security] in the working folder)",
     Needs::kDevice, Bind<SaveArgs, ParseSave, RunNetCfgSave>},
    {"netcfg load", "FILE [--dry-run]",
     "loads a file of netcfg save over the module's record (fields the file does not name keep "
     "their values) and commits it; difference, backup and read-back as for limitators load; "
     "prints Load=<complete> or Load=<incomplete> (exit 1)",
     Needs::kDevice, Bind<LoadArgs, ParseNetCfgLoad, RunNetCfgLoad>},
    {"snapshot save", "DIR",
     "reads the device's whole configuration (parameters, characteristic lines, display, "
     "limitators, multiplexer, logger and Ethernet configuration) into a new folder "
     "TYPE_SERIAL_NICKNAME_STAMP in DIR with a manifest of SHA-256 checksums; prints "
     "Snapshot=<path>",
     Needs::kDevice, Bind<SnapshotCommand, ParseSnapshotSave, RunSnapshot>},
    {"snapshot compare", "SNAPSHOT [SNAPSHOT]",
     "the device (or the first snapshot) against the snapshot: one Change=<kind> Item=<...> "
     "Field=<...> A=<...> B=<...> line per difference, then Changes=<n>; exit 0 when equal, 4 "
     "when they differ",
     Needs::kDevice, PrepareSnapshotCompare},
    {"snapshot load", "SNAPSHOT [--dry-run] [--other-device]",
     "checks every file and checksum first and refuses a snapshot of another device type, or of "
     "another serial number without --other-device; prints the Change= lines (A the device, B "
     "the snapshot); without --dry-run then saves a snapshot of the device (Backup=<path>, in "
     "Config/), writes what differs, reads the device back and prints Written=<kind> "
     "Items=<...>, Differs=<...> for what still differs and Load=<complete> or "
     "Load=<incomplete> (exit 1)",
     Needs::kDevice, Bind<SnapshotCommand, ParseSnapshotLoad, RunSnapshot>},
    {"discover", "[--seconds N] [--target ADDRESS] [--udp-port PORT]",
     "sends the discovery query to ADDRESS (default 255.255.255.255) at PORT (default 30303), "
     "listens for N seconds (default 3) and prints one block per device heard (Device=<n> "
     "IP=<...> ... ClientMAC=<...>), then Devices=<count>; needs no controller",
     Needs::kNothing, Bind<DiscoverArgs, ParseDiscover, RunDiscover>},
    {"batch", "-",
     "runs the commands from standard input, one per line (empty lines and lines starting with "
     "# skipped); the only command of its run",
     Needs::kNothing, PrepareBatch},
};

// The words of a command's name.
Words NameWords(std::string_view name) {
    // The name is split on whitespace, so "logger config load" gives three words and an empty name
    // gives none.
    Words words;
    std::istringstream in{std::string(name)};
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Whether `words` begin with `prefix`.
bool BeginsWith(const Words& words, const Words& prefix) {
    // An empty prefix begins every word list. The size check comes first so that std::equal never
    // reads past the end of `words`.
    return words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// The rows whose name begins with `words`.
std::vector<const CliCommand*> RowsBeginningWith(const Words& words) {
    // Empty `words` gives every row, in table order.
    std::vector<const CliCommand*> rows;
    for (const CliCommand& c : kCommands) {
        if (BeginsWith(NameWords(c.name), words)) {
            rows.push_back(&c);
        }
    }
    return rows;
}

}  // namespace

// For example, {"logger"} matches three rows and gives "'logger' needs 'read A|B [--codes
// CODE,CODE...]', 'config save FILE' or 'config load FILE [--dry-run]'". With no matching row the
// text ends in "needs " with nothing after it.
std::string WhatFollows(const Words& prefix) {
    const std::vector<const CliCommand*> rows = RowsBeginningWith(prefix);
    std::string said;
    // The words are joined with one space between them, and none before the first.
    for (const std::string& w : prefix) {
        said += (said.empty() ? "" : " ") + w;
    }
    std::string text = "'" + said + "' needs ";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Words name = NameWords(rows[i]->name);
        std::string rest;
        // Every row begins with `prefix`, so its first prefix.size() words are the ones already
        // given; only the words after them are listed.
        for (size_t k = prefix.size(); k < name.size(); ++k) {
            rest += (rest.empty() ? "" : " ") + name[k];
        }
        if (!rows[i]->synopsis.empty()) {
            rest += " " + std::string(rows[i]->synopsis);
        }
        // The first item gets no separator, the last gets " or " and the others ", ". Two rows
        // give "'a' or 'b'"; a single row gives just its quoted item.
        text += (i == 0 ? "" : i + 1 == rows.size() ? " or " : ", ") + ("'" + rest + "'");
    }
    return text;
}

namespace {

// Help text starts at column 23 and a line may not pass column 79, so at most 56 columns are left
// for words.
constexpr size_t kHelpColumn = 23;
constexpr size_t kWidth = 79;

// `text` wrapped into lines from column `kHelpColumn` to kWidth; the first
// line continues `head` when it ends before the column.
std::string Wrapped(const std::string& head, std::string_view text) {
    // For example, "  param set N VALUE" is 19 columns, so it gets 4 spaces and the help follows
    // on the same line. "  limitators load FILE [--dry-run]" is 34 columns, which passes column
    // 23, so the help starts on the next line after 23 spaces.
    std::string out = head;
    size_t column = head.size();
    const std::string indent(kHelpColumn, ' ');
    if (column >= kHelpColumn) {
        out += "\n";
        column = 0;
    }
    // After a line break this pads by the full indent; after a short head it pads only by the gap
    // up to the column.
    auto startLine = [&] {
        if (column == 0) {
            out += indent;
        } else {
            out += std::string(kHelpColumn - column, ' ');
        }
        column = kHelpColumn;
    };
    bool lineEmpty = true;
    startLine();
    size_t at = 0;
    while (at < text.size()) {
        // A '\n' in the help forces a new indented line; for example, it puts the events marker
        // text on a line of its own.
        if (text[at] == '\n') {
            out += "\n";
            column = 0;
            startLine();
            lineEmpty = true;
            ++at;
            continue;
        }
        // Runs of spaces are skipped, so words are always joined by exactly one space whatever the
        // help text holds.
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
            ++end;
        }
        const std::string_view word = text.substr(at, end - at);
        // A word that would pass kWidth moves to a new line, but only when the current line
        // already has a word. A word longer than 56 columns is therefore still written whole on
        // its own line, past kWidth.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += "\n";
            column = 0;
            startLine();
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
        at = end;
    }
    // Empty help text gives the head, its padding and the newline.
    return out + "\n";
}

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const CliCommand> CommandTable() {
    return kCommands;
}

// For example, {"param","get","5"} matches "param get" and sets nameWords to 2, so the caller
// hands only {"5"} to the row's prepare function. `nameWords` is left unchanged when nothing
// matches.
const CliCommand* FindCommand(const Words& words, size_t& nameWords, std::string& error) {
    if (words.empty()) {
        error = "no command given";
        return nullptr;
    }
    for (const CliCommand& c : kCommands) {
        const Words name = NameWords(c.name);
        if (BeginsWith(words, name)) {
            nameWords = name.size();
            return &c;
        }
    }
    // The longest run of words that begins some command's name.
    Words prefix;
    // For example, {"logger","config","x"}: "logger" and "logger config" begin some names, but
    // "logger config x" begins none, so it is dropped. With {"foo"} the prefix ends up empty,
    // which gives "unknown command". When every word begins some name, the loop stops with prefix
    // equal to words.
    while (prefix.size() < words.size()) {
        prefix.push_back(words[prefix.size()]);
        if (RowsBeginningWith(prefix).empty()) {
            prefix.pop_back();
            break;
        }
    }
    if (prefix.empty()) {
        error = "unknown command '" + words[0] + "'";
    } else {
        error = WhatFollows(prefix);
    }
    return nullptr;
}

// Each head is indented two spaces, with the synopsis after the name when there is one.
std::string CommandsText(std::span<const CliCommand* const> commands) {
    std::string text;
    for (const CliCommand* c : commands) {
        std::string head = "  " + std::string(c->name);
        if (!c->synopsis.empty()) {
            head += " " + std::string(c->synopsis);
        }
        text += Wrapped(head, c->help);
    }
    return text;
}

// With "logger config", FindCommand fails, the two "logger config" rows are shown and the error is
// cleared. With unknown words, "" is returned and FindCommand's error stays. With no words,
// FindCommand says "no command given", but every row begins with the empty list, so the help of
// all commands is returned with no error.
std::string CommandHelp(const Words& words, std::string& error) {
    size_t nameWords = 0;
    std::vector<const CliCommand*> rows;
    if (const CliCommand* c = FindCommand(words, nameWords, error)) {
        rows.push_back(c);
    } else {
        rows = RowsBeginningWith(words);
        if (rows.empty()) {
            return "";
        }
        error.clear();
    }
    std::string text;
    for (const CliCommand* c : rows) {
        // The first usage line starts with "Usage: " and each following one with seven spaces,
        // which lines it up beneath the first.
        text += (text.empty() ? "Usage: " : "       ") + std::string("mzt-cli [options] ") +
                std::string(c->name) + (c->synopsis.empty() ? "" : " ") + std::string(c->synopsis) +
                "\n";
    }
    text += "\n" + CommandsText(rows) + "\nThe options and the exit statuses: mzt-cli --help\n";
    return text;
}

}  // namespace mzt::cli
