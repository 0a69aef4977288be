/*
 * Finds the installed folders from the running executable: ExecutablePath reads the /proc/self/exe
 * link, and each folder helper joins the build-time relative layout to the executable's folder,
 * canonicalises it and keeps it only when it is an existing directory. Results carry a trailing
 * separator or are empty, so callers append file names directly or test for emptiness.
 */
#include "shell/InstallPaths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

// Set by the build for this file only.
#ifndef MZT_DATA_FROM_BIN
#define MZT_DATA_FROM_BIN "../share/mzt"
#endif
#ifndef MZT_DOC_FROM_BIN
#define MZT_DOC_FROM_BIN "../share/doc/mzt"
#endif
#ifndef MZT_BUILD_DIR
#define MZT_BUILD_DIR ""
#endif
#ifndef MZT_SOURCE_DIR
#define MZT_SOURCE_DIR ""
#endif

namespace mzt::shell {

namespace fs = std::filesystem;

namespace {

// `relative` below the folder of `exePath`, resolved, when it is a folder.
fs::path FolderBeside(const std::string& exePath, const std::string& relative) {
    if (exePath.empty()) {
        return {};
    }
    std::error_code ec;
    // weakly_canonical resolves ".." and links in the existing part: /usr/bin/mzt with
    // "../share/mzt" gives /usr/share/mzt.
    const fs::path folder = fs::weakly_canonical(fs::path(exePath).parent_path() / relative, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        return {};
    }
    return folder;
}

std::string WithSeparator(const fs::path& folder) {
    // Appending an empty component adds the trailing separator, giving "/usr/share/mzt/".
    return folder.empty() ? std::string() : (folder / "").string();
}

bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::string ExecutablePath() {
    std::error_code ec;
    // Where the /proc link cannot be read, the result is empty and every folder helper then gives
    // empty.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string DataFolderFromBin() {
    return MZT_DATA_FROM_BIN;
}

std::string DocFolderFromBin() {
    return MZT_DOC_FROM_BIN;
}

std::string InstalledDataFolder(const std::string& exePath) {
    return WithSeparator(FolderBeside(exePath, DataFolderFromBin()));
}

std::string InstalledDictionaryFolder(const std::string& exePath) {
    const fs::path data = FolderBeside(exePath, DataFolderFromBin());
    std::error_code ec;
    if (data.empty() || !fs::is_directory(data / "dict", ec)) {
        return {};
    }
    return WithSeparator(data / "dict");
}

std::string ReadmePath(const std::string& exePath) {
    const fs::path doc = FolderBeside(exePath, DocFolderFromBin());
    if (!doc.empty() && IsRegularFile(doc / "README.md")) {
        return (doc / "README.md").string();
    }
    // A program run where it was built reads the README it was built with.
    const std::string buildDir = MZT_BUILD_DIR;
    const fs::path here = FolderBeside(exePath, ".");
    std::error_code ec;
    // equivalent compares the folders themselves, so different spellings of the build folder still
    // match; an empty build folder turns this path off.
    if (!buildDir.empty() && !here.empty() && fs::equivalent(here, fs::path(buildDir), ec) && !ec) {
        const fs::path readme = fs::path(MZT_SOURCE_DIR) / "README.md";
        if (IsRegularFile(readme)) {
            return readme.string();
        }
    }
    return {};
}

}  // namespace mzt::shell
