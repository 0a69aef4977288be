// Where the program finds the files it ships with (the README and the
// dictionaries): beside its executable in the installed layout
// (<prefix>/bin/mzt finds <prefix>/share/mzt/ and <prefix>/share/doc/mzt/),
// never in the current folder. A program run from its build folder finds the
// README of the source tree it was built from.
#pragma once

#include <string>

namespace mzt::shell {

// The path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

// The installed data folder that belongs to the executable at `exePath`,
// with a trailing separator; empty when there is none.
std::string InstalledDataFolder(const std::string& exePath);

// The installed dictionary folder (DICT_00.txt, DICT_01.txt) of the
// executable at `exePath`, with a trailing separator; empty when there is
// none.
std::string InstalledDictionaryFolder(const std::string& exePath);

// The README that belongs to the executable at `exePath`: the installed one,
// else, for an executable in the build folder, the source tree's; empty when
// there is none.
std::string ReadmePath(const std::string& exePath);

// The install layout, relative to the folder of the executables, e.g.
// "../share/mzt" and "../share/doc/mzt".
std::string DataFolderFromBin();
std::string DocFolderFromBin();

}  // namespace mzt::shell
