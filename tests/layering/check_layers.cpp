// Reads every #include of the source tree against the folder layering in
// cmake/layers.txt and names each include that runs the wrong way, with its
// file and line. Exit 0 when all are allowed, 1 when any is not, 2 when the
// list itself cannot be used.
//
//   mzt_layering SOURCE_ROOT LAYERS_FILE
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One folder of the layer list: `uses` holds the folders it may include from, `everything` is set
// by the word "everything" and lets it include from any listed folder, and `line` is where the
// folder was listed, kept for the messages about unknown folders.
struct Layer {
    std::set<std::string> uses;
    bool everything = false;
    int line = 0;
};
using Layers = std::map<std::string, Layer>;

// Only the exact folder "tests" and folders whose path ends in "/ui" may include Qt headers;
// "app/ui" qualifies, but a top-level "ui" or "tests/fuzz" does not.
bool MayUseQt(const std::string& folder) {
    return folder == "tests" || folder.ends_with("/ui");
}

// Each line, after '#' and what follows it are cut off, is "name: use use ..."; blank lines are
// skipped. Errors are reported and reading goes on, so one run names every bad line; the result is
// false if any line was bad.
bool ReadLayers(const fs::path& file, Layers& layers) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << file.string() << ": cannot be read\n";
        return false;
    }
    std::string text;
    int lineNo = 0;
    bool ok = true;
    while (std::getline(in, text)) {
        ++lineNo;
        if (auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::string name;
        if (!(words >> name))
            continue;
        if (!name.ends_with(':')) {
            std::cerr << file.string() << ":" << lineNo << ": expected \"folder: folders\"\n";
            ok = false;
            continue;
        }
        name.pop_back();
        // A second entry under the same name is reported but still merged into the first through
        // `layers[name]`, and `line` then points at the later one.
        if (layers.count(name)) {
            std::cerr << file.string() << ":" << lineNo << ": " << name << " is listed twice\n";
            ok = false;
        }
        Layer& layer = layers[name];
        layer.line = lineNo;
        for (std::string use; words >> use;) {
            if (use == "everything")
                layer.everything = true;
            else
                layer.uses.insert(use);
        }
    }
    // Uses are checked only after the whole file is read, so a folder may name one listed further
    // down; "everything" is never in `uses`, so it is not looked up here.
    for (const auto& [name, layer] : layers)
        for (const auto& use : layer.uses)
            if (!layers.count(use)) {
                std::cerr << file.string() << ":" << layer.line << ": " << name
                          << " uses the unknown folder " << use << "\n";
                ok = false;
            }
    return ok;
}

// A cycle among the listed folders, as "a -> b -> a", or "".
std::string FindCycle(const Layers& layers) {
    // Depth-first search: `state[use]` inserts 0 for a folder not yet seen. With a using b and b
    // using a, the path grows to [a, b], b's use a is still 1, and the result is "a -> b -> a".
    // `layers.at` cannot fail here, because main calls this only after ReadLayers has confirmed
    // that every use is listed.
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    auto visit = [&](auto&& self, const std::string& name) -> bool {
        state[name] = 1;
        path.push_back(name);
        for (const auto& use : layers.at(name).uses) {
            if (state[use] == 1) {
                auto from = std::find(path.begin(), path.end(), use);
                for (auto it = from; it != path.end(); ++it)
                    cycle += *it + " -> ";
                cycle += use;
                return true;
            }
            if (state[use] == 0 && self(self, use))
                return true;
        }
        path.pop_back();
        state[name] = 2;
        return false;
    };
    // Every folder is tried as a start, so cycles among folders no other folder reaches are found
    // too.
    for (const auto& entry : layers)
        if (state[entry.first] == 0 && visit(visit, entry.first))
            return cycle;
    return "";
}

// The listed folder that holds `dir` (a path relative to the root): the
// longest listed prefix; "" when none holds it.
std::string FolderOf(const Layers& layers, const std::string& dir) {
    // The "/" after the name keeps "linker/x" out of "link". With "link" and "link/transports"
    // both listed, "link/transports/tcp" gives "link/transports", because the longer name wins.
    std::string best;
    for (const auto& entry : layers) {
        const std::string& name = entry.first;
        if ((dir == name || dir.starts_with(name + "/")) && name.size() > best.size())
            best = name;
    }
    return best;
}

bool IsSource(const fs::path& p) {
    const auto ext = p.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".hpp";
}

}  // namespace

// Exit 2 covers a wrong argument count, an unusable list and a cycle; all three are settled before
// any source is read.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mzt_layering SOURCE_ROOT LAYERS_FILE\n";
        return 2;
    }
    const fs::path root = argv[1];
    Layers layers;
    if (!ReadLayers(argv[2], layers))
        return 2;
    if (auto cycle = FindCycle(layers); !cycle.empty()) {
        std::cerr << argv[2] << ": the folders use each other: " << cycle << "\n";
        return 2;
    }

    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const auto name = it->path().filename().string();
        // Pruned folders are skipped together with everything below them, and `continue` keeps
        // folders out of the file list.
        if (it->is_directory()) {
            // Build trees and hidden folders hold no sources of ours; the
            // checker's own example tree is read by its own test.
            const auto rel = fs::relative(it->path(), root).generic_string();
            if (name.starts_with(".") || name.starts_with("build") ||
                rel == "tests/layering/fixture")
                it.disable_recursion_pending();
            continue;
        }
        if (IsSource(it->path()))
            files.push_back(it->path());
    }
    // Sorting fixes the order of the report whatever order the directory walk returns.
    std::sort(files.begin(), files.end());

    // `angled` matches only header names that start with "Q" or "qt", such as <QString> or
    // <QtCore/QObject>; <queue> does not match, because its second letter is not "t".
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex angled(R"re(^\s*#\s*include\s*<(Q[A-Za-z]*|qt[a-z/]*)[^>]*>)re");
    int wrong = 0;
    for (const auto& file : files) {
        const auto rel = fs::relative(file, root).generic_string();
        const auto folder = FolderOf(layers, fs::path(rel).parent_path().generic_string());
        if (folder.empty()) {
            std::cout << rel << ":1: the folder is not in the layer list\n";
            ++wrong;
            continue;
        }
        const Layer& layer = layers.at(folder);
        std::ifstream in(file);
        std::string text;
        int lineNo = 0;
        while (std::getline(in, text)) {
            ++lineNo;
            std::smatch m;
            if (std::regex_search(text, m, quoted)) {
                const std::string target = m[1];
                const auto dir = fs::path(target).parent_path().generic_string();
                // A quoted include without a directory part names a file beside the includer, and
                // that is always allowed.
                if (dir.empty())
                    continue;  // beside the including file
                const auto used = FolderOf(layers, dir);
                // A target whose directory is in no listed folder is not checked. Uses are not
                // transitive: a uses b and b uses c still does not let a include c.
                if (used.empty() || used == folder || layer.everything || layer.uses.count(used))
                    continue;
                std::cout << rel << ":" << lineNo << ": " << folder << " may not include \""
                          << target << "\" (folder " << used << ")\n";
                ++wrong;
            } else if (std::regex_search(text, m, angled) && !MayUseQt(folder)) {
                std::cout << rel << ":" << lineNo << ": " << folder
                          << " is plain C++ and may not include <" << m[1] << ">\n";
                ++wrong;
            }
        }
    }
    if (wrong) {
        std::cout << wrong << " include(s) break the layering written in " << argv[2] << "\n";
        return 1;
    }
    std::cout << files.size() << " files read; every include is allowed\n";
    return 0;
}
