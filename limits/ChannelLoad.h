// "LOAD config" of the limitators and multiplexer pages: the file checked
// whole against the device, the difference and the backup's path shown in
// the confirmation, the backup written, the channels loaded and read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/InputCheck.h"
#include "common/Sound.h"
#include "common/TaggedFile.h"
#include "limits/LimitLogic.h"
#include "limits/LimitPageServices.h"
#include "shell/DialogRules.h"
#include "shell/Shell.h"

namespace mzt::limits {

// What a page needs to load its kind of file.
template <class D, class C>
struct ChannelLoadKind {
    std::string_view prefix;  // of the backup's name
    link::Reply<D> (*read)(link::Odi&);
    ChannelFile<C> (*check)(const std::vector<std::string>&, uint32_t);
    std::vector<SettingChange> (*diff)(const D&, const std::vector<std::pair<int, C>>&);
    std::vector<std::string> (*lines)(const D&);
    LoadReport (*load)(link::Odi&, const std::vector<std::pair<int, C>>&);
};

// Runs the load; true when the device holds the file afterwards (also when
// nothing had to change). Every outcome but a plain success is said in a
// message; a declined question writes nothing at all.
template <class D, class C>
bool LoadChannelFile(shell::Shell& shell, const LimitPageServices& services,
                     const ChannelLoadKind<D, C>& kind, const std::string& path) {
    auto tell = [&services](const std::string& text, int messageKind) {
        if (services.message) {
            services.message(text, messageKind, shell::kBtnOk);
        }
    };
    std::vector<std::string> lines;
    if (path.empty() || !common::ReadLines(path, lines)) {
        if (!path.empty()) {
            tell(path + ": no such file or not readable; nothing loaded.", shell::kMsgError);
        }
        return false;
    }
    link::Odi& odi = shell.Odi();
    const link::Reply<D> before = kind.read(odi);
    if (!before.Ok()) {
        tell("The channels cannot be read from the device; nothing loaded.", shell::kMsgError);
        return false;
    }
    const ChannelFile<C> file = kind.check(lines, before.count);
    if (!file.Ok()) {
        tell("The file is refused; nothing loaded.\n" +
                 common::InputErrorsText(path, file.errors, 10),
             shell::kMsgError);
        return false;
    }
    const std::vector<SettingChange> changes = kind.diff(before, file.channels);
    if (changes.empty()) {
        tell("The device already holds this configuration; nothing changes.",
             shell::kMsgInformation);
        return true;
    }
    const std::string backup =
        services.newConfigFile ? services.newConfigFile(std::string(kind.prefix) + "_BACKUP") : "";
    const std::string question = "Load " + path + "?\n" +
                                 common::ChangesText(changes, "channel", 12) +
                                 "The channels now on the device are saved first to\n" + backup;
    if (backup.empty() || !services.message ||
        services.message(question, shell::kMsgConfirmation, shell::kBtnOk | shell::kBtnCancel) !=
            shell::kAnswerOk) {
        return false;
    }
    if (!common::WriteLines(backup, kind.lines(before), services.written)) {
        tell("The backup " + backup + " cannot be written; nothing loaded.", shell::kMsgError);
        return false;
    }
    shell.BusyBegin();
    const LoadReport r = kind.load(odi, file.channels);
    shell.BusyEnd();
    if (!r.Complete()) {
        std::string on;
        for (const int i : r.onDevice) {
            on += " " + std::to_string(i + 1);
        }
        tell(std::string("The load is incomplete.\n") +
                 (r.readBack ? "Channels holding the file's settings:" + (on.empty() ? " none" : on)
                             : "The channels could not be read back.") +
                 "\nThe channels before the load are in\n" + backup,
             shell::kMsgError);
    }
    return r.Complete();
}

}  // namespace mzt::limits
