// mzt-cli commands of the Ethernet module: its configuration saved to and
// loaded from its file, and the discovery of devices on the network.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "common/EscapeText.h"
#include "ethernet/NetConfigLoad.h"
#include "ethernet/NetConfigSession.h"
#include "link/Commands.h"
#include "link/ParameterAccess.h"
#include "link/UdpSocket.h"
#include "shell/BuildInfo.h"
#include "shell/IniFile.h"
#include "shell/Settings.h"

namespace mzt::cli {

namespace {

// The Ethernet steps are logged on standard error as Log=<...> lines.
ethernet::NetConfigServices Services(std::ostream& err) {
    ethernet::NetConfigServices services;
    // The lambda keeps a reference to err, so the services must not outlive the stream. Escaping
    // control bytes keeps each logged step on one line.
    services.log = [&err](const std::string& line) {
        err << "Log=<" << common::EscapeControlBytes(line) << ">\n";
    };
    return services;
}

// The scrambling key of MZT.ini in the working folder.
ethernet::ScrambleKey WorkingKey() {
    // MZT.ini is opened relative to the working folder and read again on every call.
    shell::IniFile ini("MZT.ini");
    ini.Load();
    return ethernet::ReadScrambleKey(ini);
}

std::string KeyList(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& k : list) {
        // Joins the items with single spaces and no leading space; an empty list gives an empty
        // text.
        text += (text.empty() ? "" : " ") + k;
    }
    return text;
}

}  // namespace

int RunNetCfgSave(CommandIo& io, const SaveArgs& args) {
    link::Odi& odi = io.odi;
    ethernet::NetConfigSession session(odi, pages::AccessLevelWord(shell::kUserLevel), WorkingKey(),
                                       Services(io.err));
    // The read reports nothing itself; Answered then judges it from the link and writes any error.
    session.ReadNetConfig();
    if (!Answered(odi, io.err)) {
        return kExitDevice;
    }
    const ethernet::NetSaveResult r = session.Save(args.file);
    // Only these two results are failures; any other result counts as saved.
    if (r == ethernet::NetSaveResult::kNoRecord) {
        io.err << "mzt-cli: the configuration record did not arrive whole; nothing saved\n";
        return kExitDevice;
    }
    if (r == ethernet::NetSaveResult::kWriteFailed) {
        io.err << "mzt-cli: cannot write " << args.file << "\n";
        return kExitDevice;
    }
    Field(io.out, "File", args.file);
    return kExitOk;
}

bool ParseNetCfgLoad(std::string_view name, const Words& words, LoadArgs& args, Refusal& why) {
    if (!ParseLoad(name, words, args, why)) {
        return false;
    }
    // Only the file's own content is checked at parse time; the device limits are checked by the
    // plan at run time.
    const ethernet::NetConfigFile file = ethernet::ReadNetConfigFile(args.lines);
    return file.Ok() || InputRefused(why, args.file, file.errors);
}

// Loads an Ethernet configuration file over the module's record as read:
// fields the file does not name keep the module's values.
int RunNetCfgLoad(CommandIo& io, const LoadArgs& args) {
    link::Odi& odi = io.odi;
    std::ostream& out = io.out;
    const ethernet::ScrambleKey key = WorkingKey();
    // The module's current record and parameters are read first. The plan builds on them, and the
    // backup is written from them.
    const std::optional<ethernet::NetDeviceState> before = ethernet::ReadNetDeviceState(odi);
    if (!before) {
        io.err << "mzt-cli: the Ethernet configuration cannot be read; nothing loaded\n";
        return kExitDevice;
    }
    const ethernet::NetConfigFile file = ethernet::ReadNetConfigFile(args.lines);
    // The file is read again here, since the parsed result is not kept in LoadArgs.
    const ethernet::NetConfigPlan plan = ethernet::PlanNetConfig(
        file, before->record, before->parameters, key,
        [&odi](uint16_t number) -> std::optional<std::pair<int32_t, int32_t>> {
            // Looks up a parameter's device limits for the plan. A failed read, or a reply for
            // another parameter number, gives nullopt.
            const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, number);
            if (!p.Ok() || p.code != number) {
                return std::nullopt;
            }
            return std::make_pair(p.minimum, p.maximum);
        });
    if (!plan.Ok()) {
        return RefuseInput(io.err, args.file, plan.errors);
    }
    // Warnings are printed to standard error but do not stop the load.
    for (const std::string& warning : plan.warnings) {
        io.err << "mzt-cli: " << args.file << ": " << warning << "\n";
    }
    const std::vector<common::SettingChange> changes = ethernet::NetConfigChanges(plan);
    PrintChanges(out, "netcfg", changes);
    if (args.dryRun || changes.empty()) {
        return kExitOk;
    }
    const std::string backup = BackupPath(odi, ethernet::kNetConfigPrefix, WorkFolders().config);
    // The backup holds the state read before and is written with WriteOwnerOnly; a lost link or a
    // failed write loads nothing.
    if (!odi.Connected() ||
        !ethernet::WriteOwnerOnly(backup, ethernet::NetStateFileLines(*before, key))) {
        io.err << "mzt-cli: cannot write the backup " << backup << "; nothing loaded\n";
        return kExitDevice;
    }
    Field(out, "Backup", backup);
    const ethernet::NetLoadReport r =
        ethernet::ApplyNetConfig(odi, pages::AccessLevelWord(shell::kUserLevel), plan);
    // From here the module may have changed: what was done is said whatever
    // the outcome.
    io.KeepOutput();
    // Written is always printed, even when empty, while NotWritten and Differing appear only when
    // they have entries.
    Field(out, "Written", KeyList(r.written));
    if (!r.notWritten.empty()) {
        Field(out, "NotWritten", KeyList(r.notWritten));
    }
    if (r.readBack) {
        Field(out, "OnDevice", KeyList(r.onDevice));
        if (!r.differing.empty()) {
            Field(out, "Differing", KeyList(r.differing));
        }
    } else {
        io.err << "mzt-cli: the configuration could not be read back; the written fields are "
                  "not checked\n";
    }
    // Whether the load is complete alone decides the exit status; a failed read-back only adds a
    // message.
    Field(out, "Load", r.Complete() ? "complete" : "incomplete");
    return r.Complete() ? kExitOk : kExitDevice;
}

bool ParseDiscover(std::string_view name, const Words& words, DiscoverArgs& args, Refusal& why) {
    CommandArgs a;
    if (!OperandsExactly(name, words, 0,
                         {{"--seconds", true}, {"--target", true}, {"--udp-port", true}}, a, why)) {
        return false;
    }
    int64_t number = 0;
    if (const std::string* v = a.Value("--seconds")) {
        // Zero seconds is allowed: the query is sent, the wait loop does not run, and "Devices"
        // prints 0.
        if (!ParseDecimal(*v, 0, 3600, number)) {
            return UsageError(why, "seconds must be 0..3600: '" + *v + "'");
        }
        args.seconds = static_cast<uint32_t>(number);
    }
    if (const std::string* v = a.Value("--target")) {
        if (!ethernet::IsDottedIpv4(*v)) {
            return UsageError(why, "target must be a dotted IPv4 address: '" + *v + "'");
        }
        args.target = *v;
    }
    if (const std::string* v = a.Value("--udp-port")) {
        // The range 1..65535 keeps the cast to uint16_t exact.
        if (!ParseDecimal(*v, 1, 0xFFFF, number)) {
            return UsageError(why, "UDP port must be 1..65535: '" + *v + "'");
        }
        args.udpPort = static_cast<uint16_t>(number);
    }
    return true;
}

// Listens for announcements for the command's seconds after one query and
// prints a block per device heard.
int RunDiscover(CommandIo& io, const DiscoverArgs& args) {
    ethernet::UdpSocket socket;
    // The socket listens on every interface, on the same port the query goes to.
    if (!socket.Bind("0.0.0.0", args.udpPort)) {
        io.err << "mzt-cli: cannot listen on UDP port " << args.udpPort << "\n";
        return kExitDevice;
    }
    ethernet::DeviceGrid grid;
    grid.SetOwnAddress(ethernet::OwnAddress());
    if (!socket.SendTo(args.target, args.udpPort, ethernet::kDiscoverQuery)) {
        io.err << "mzt-cli: cannot send the query to " << args.target << "\n";
        return kExitDevice;
    }
    // The steady clock keeps the listening time unaffected by changes to the system clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(args.seconds);
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (std::optional<ethernet::Datagram> d =
                socket.Receive(static_cast<int>(std::min<int64_t>(left.count() + 1, 200)))) {
            grid.OnAnnouncement(d->data, d->sender);
        }
    }
    // The key order must match the column order of each DeviceRow, since column col is printed
    // under kKeys[col].
    static constexpr std::string_view kKeys[ethernet::kColumnCount] = {
        "Device",    "IP",       "MAC",      "Port",     "NetBiosName", "Type",
        "Options",   "Firmware", "SerialNo", "NickName", "OnTime",      "Ampel",
        "ErrorCode", "Project",  "Group",    "Position", "ClientIP",    "ClientMAC"};
    for (const ethernet::DeviceRow& row : grid.Rows()) {
        for (int col = 0; col < ethernet::kColumnCount; ++col) {
            Field(io.out, kKeys[col], row[static_cast<size_t>(col)]);
        }
    }
    // The device count comes after all the device blocks.
    Field(io.out, "Devices", static_cast<int64_t>(grid.Rows().size()));
    return kExitOk;
}

}  // namespace mzt::cli
