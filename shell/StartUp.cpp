/*
 * Three start-up helpers that share no state and may run in any order. WindowOrigin places one
 * window edge from a stored value. CleanTempFolder walks a folder tree once, groups files by
 * extension and deletes only the small groups. ChooseLink turns the settings and the command-line
 * ports into a LinkChoice.
 */
#include "shell/StartUp.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "link/RemoteAddress.h"

namespace mzt::shell {

namespace fs = std::filesystem;

int WindowOrigin(int stored, int windowSize, int screenSize) {
    if (stored < 0 || stored >= screenSize) {
        // Example: stored 2000 on a 1920 screen with an 800 window gives (1920 - 800) / 2 = 560. A
        // window wider than the screen gives a negative origin.
        return (screenSize - windowSize) / 2;
    }
    return stored;
}

namespace {

// Only the name's tail is lowered, so `ext` must be given in lower case; an upper-case letter in
// `ext` never matches.
bool EndsWithNoCase(std::string_view name, std::string_view ext) {
    if (name.size() < ext.size()) {
        return false;
    }
    std::string_view tail = name.substr(name.size() - ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ext[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

size_t CleanTempFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return 0;
    }
    // One walk; the files sorted by mask.
    std::array<std::vector<fs::path>, kTempMasks.size()> matches;
    // If the folder cannot be opened, `ec` is set, the loop never runs and 0 is returned. An error
    // during the walk ends it early, but the files found so far are still handled.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        for (size_t m = 0; m < kTempMasks.size(); ++m) {
            if (EndsWithNoCase(name, kTempMasks[m])) {
                matches[m].push_back(it->path());
                break;
            }
        }
    }
    size_t deleted = 0;
    for (const auto& files : matches) {
        // Example: 21 ".log" files keep every log, while 3 ".txt" files in the same walk are still
        // deleted. Only removals that succeed are counted.
        if (files.size() > kTempCleanLimit) {
            continue;
        }
        for (const fs::path& p : files) {
            std::error_code removeEc;
            if (fs::remove(p, removeEc)) {
                ++deleted;
            }
        }
    }
    return deleted;
}

LinkChoice ChooseLink(const Settings& settings, bool simulate,
                      const std::vector<std::string>& ports, const std::string& caFile) {
    LinkChoice choice;
    if (simulate || settings.transport == TransportKind::kSim) {
        choice.simulate = true;
        return choice;
    }
    std::vector<std::string> all = ports;
    // [Config] Port is added only when it is not already listed. Duplicates among the given ports
    // are kept.
    if (!settings.port.empty() && std::find(all.begin(), all.end(), settings.port) == all.end()) {
        all.push_back(settings.port);
    }
    for (const std::string& port : all) {
        std::string error;
        // Only texts that look like network ports are parsed. Anything else, such as a serial
        // device path, passes unchecked.
        if (link::IsRemotePortText(port) && !link::ParseRemoteAddress(port, error)) {
            choice.refused.push_back(error);
        } else {
            choice.ports.push_back(port);
        }
    }
    choice.kind = std::string(TransportName(settings.transport));
    // Any port that survives the check turns ftdi into auto.
    if (!choice.ports.empty() && settings.transport == TransportKind::kFtdi) {
        choice.kind = std::string(TransportName(TransportKind::kAuto));
    }
    choice.baud = static_cast<uint32_t>(settings.baud);
    choice.caFile = caFile.empty() ? settings.caFile : caFile;
    return choice;
}

}  // namespace mzt::shell
