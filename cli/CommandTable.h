// mzt-cli: the command table. One row per command: its name (one or more
// words), its synopsis, its help, whether it talks to the controller, and
// the function that checks its words and binds them to its run function.
// The usage text, the help of one command and the lookup of a command's
// words all come from this table; the man page and the bash completion are
// checked against it by the tests.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSupport.h"

namespace mzt::cli {

// Whether a command talks to the controller (and so needs the link opened
// and probed first).
enum class Needs { kNothing, kDevice };

// A command's words checked and bound to its arguments, ready to run.
struct PreparedCommand {
    std::function<int(CommandIo&)> run;
    // Set where the arguments need no device although the row's command
    // may (a compare of two snapshot folders).
    bool withoutDevice = false;
};

// Checks the words after a command's name (`name` is for messages); on
// success `run` holds the command bound to its arguments. Nothing is opened
// and nothing is sent.
using PrepareFunction = bool (*)(std::string_view name, const Words& words, PreparedCommand& run,
                                 Refusal& why);

struct CliCommand {
    std::string_view name;      // "param get", "logger config load"
    std::string_view synopsis;  // its arguments: "N", "FILE [--dry-run]"
    std::string_view help;      // what it does; "\n" starts a new line
    Needs needs = Needs::kDevice;
    PrepareFunction prepare = nullptr;
};

// A row's prepare function: the command's own parse function fills its
// arguments, which its run function gets.
template <class A, bool (*Parse)(std::string_view, const Words&, A&, Refusal&),
          int (*Run)(CommandIo&, const A&)>
bool Bind(std::string_view name, const Words& words, PreparedCommand& run, Refusal& why) {
    A args;
    if (!Parse(name, words, args, why)) {
        return false;
    }
    run.run = [args = std::move(args)](CommandIo& io) { return Run(io, args); };
    return true;
}

// Every command, in the order of the usage text.
std::span<const CliCommand> CommandTable();

// The command whose name `words` begin with; `nameWords` gets the number of
// words its name takes. nullptr, with a usage message in `error`, when
// there is none.
const CliCommand* FindCommand(const Words& words, size_t& nameWords, std::string& error);

// The "Commands:" lines of the usage text: per command "  NAME SYNOPSIS"
// and its help, wrapped into a column.
std::string CommandsText(std::span<const CliCommand* const> commands);

// "'logger' needs 'read A|B [--codes CODE,CODE...]', 'config save FILE' or
// 'config load FILE [--dry-run]'": what may follow the words `prefix`.
std::string WhatFollows(const Words& prefix);

// What `mzt-cli WORDS --help` prints: the usage and help of the command
// that WORDS name, or of every command whose name begins with WORDS
// ("logger", "logger config"). Empty, with a usage message in `error`, when
// WORDS name no command.
std::string CommandHelp(const Words& words, std::string& error);

}  // namespace mzt::cli
