// mzt-cli: the commands, by subject. Each command has the arguments it
// takes, a parse function that checks its words (after the command's name)
// before anything is opened, and a run function; the command table
// (cli/CommandTable.cpp) joins them with names and help texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliSupport.h"
#include "ethernet/Discovery.h"
#include "link/Payload.h"

namespace mzt::cli {

// The parse functions get the command's name (for their messages) and its
// words after the name; they fill the arguments or say why not.

// A command without arguments.
struct NoArgs {};
bool ParseNoArgs(std::string_view name, const Words& words, NoArgs& args, Refusal& why);

// "save FILE" of a configuration.
struct SaveArgs {
    std::string file;
};
bool ParseSave(std::string_view name, const Words& words, SaveArgs& args, Refusal& why);

// "load FILE [--dry-run]": the file's lines, read before anything is opened.
struct LoadArgs {
    std::string file;
    std::vector<std::string> lines;
    bool dryRun = false;
};
// Reads the file; a missing or unreadable file is a refused input.
bool ParseLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why);

// --- the device itself: list, info, status, param, raw ---------------------

int RunList(CommandIo& io, const NoArgs&);
int RunInfo(CommandIo& io, const NoArgs&);
int RunStatus(CommandIo& io, const NoArgs&);

struct ParamArgs {
    uint16_t selector = 0;  // a position or a number
    int32_t value = 0;      // set only
};
bool ParseParamGet(std::string_view name, const Words& words, ParamArgs& args, Refusal& why);
bool ParseParamSet(std::string_view name, const Words& words, ParamArgs& args, Refusal& why);
int RunParamGet(CommandIo& io, const ParamArgs& args);
int RunParamSet(CommandIo& io, const ParamArgs& args);

struct RawArgs {
    uint8_t cmd = 0;
    uint16_t sub = 0;
    link::Bytes payload;
};
bool ParseRaw(std::string_view name, const Words& words, RawArgs& args, Refusal& why);
int RunRaw(CommandIo& io, const RawArgs& args);

// --- limit logic: limitators and multiplexer --------------------------------

bool ParseLimitatorsLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why);
bool ParseMultiplexerLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why);
int RunLimitatorsSave(CommandIo& io, const SaveArgs& args);
int RunLimitatorsLoad(CommandIo& io, const LoadArgs& args);
int RunMultiplexerSave(CommandIo& io, const SaveArgs& args);
int RunMultiplexerLoad(CommandIo& io, const LoadArgs& args);

// --- the SD card: events, dump, restore --------------------------------------

int RunEvents(CommandIo& io, const NoArgs&);

struct DumpArgs {
    uint32_t first = 0;
    uint32_t last = 0;
};
bool ParseDump(std::string_view name, const Words& words, DumpArgs& args, Refusal& why);
int RunDump(CommandIo& io, const DumpArgs& args);

struct RestoreArgs {
    std::string file;
    bool dryRun = false;
};
bool ParseRestore(std::string_view name, const Words& words, RestoreArgs& args, Refusal& why);
int RunRestore(CommandIo& io, const RestoreArgs& args);

// --- the data logger ---------------------------------------------------------

struct LoggerReadArgs {
    uint16_t partition = 1;          // 1 A, 2 B
    std::vector<std::string> codes;  // --codes, 8 hexadecimal digits each
};
bool ParseLoggerRead(std::string_view name, const Words& words, LoggerReadArgs& args, Refusal& why);
int RunLoggerRead(CommandIo& io, const LoggerReadArgs& args);

bool ParseLoggerConfigLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why);
int RunLoggerConfigSave(CommandIo& io, const SaveArgs& args);
int RunLoggerConfigLoad(CommandIo& io, const LoadArgs& args);

// --- the Ethernet module: netcfg, discover -----------------------------------

bool ParseNetCfgLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why);
int RunNetCfgSave(CommandIo& io, const SaveArgs& args);
int RunNetCfgLoad(CommandIo& io, const LoadArgs& args);

struct DiscoverArgs {
    uint32_t seconds = 3;
    std::string target = std::string(ethernet::kBroadcastAddress);
    uint16_t udpPort = ethernet::kDefaultDiscoveryPort;
};
bool ParseDiscover(std::string_view name, const Words& words, DiscoverArgs& args, Refusal& why);
int RunDiscover(CommandIo& io, const DiscoverArgs& args);

}  // namespace mzt::cli
