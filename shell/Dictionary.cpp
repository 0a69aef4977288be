/*
 * Loads the numbered texts of a language and hands each number's display string to the Setup apply
 * callback. The texts come from a DICT_xx.txt file in the base folder, else the installed folder,
 * else a built-in resource. DictStripComments and DictParse turn the raw text into DictLine
 * entries, and DictCompose builds the shown string from the star, code and text options. After
 * each load the built-in English texts fill the numbers the language lacks, and numbers set before
 * but not now are released with an empty string. The free DictLoad and DictText reach one global
 * Dictionary under a recursive mutex.
 */
#include "shell/Dictionary.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/Format.h"
#include "shell/IniFile.h"

namespace mzt::shell {

namespace {

// Splits at CR, LF or CR LF; a final line end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // "a\r\nb\n\nc" gives "a", "b", "", "c"; a line end at the very end adds no empty entry.
    std::vector<std::string_view> out;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out.push_back(text.substr(start, i - start));
            // CR LF counts as one line end.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
        ++i;
    }
    if (start < text.size()) {
        out.push_back(text.substr(start));
    }
    return out;
}

// The built-in English texts: what a loaded dictionary shows for a number it
// lacks.
constexpr int kEnglishIndex = 1;
const std::vector<DictLine>& BuiltinEnglish() {
    static const std::vector<DictLine> lines = [] {
        const std::optional<std::string_view> raw = DictBuiltinResource(DictName(kEnglishIndex));
        return raw ? DictParse(DictStripComments(*raw)).lines : std::vector<DictLine>{};
    }();
    return lines;
}

const DictLine* FindLine(const std::vector<DictLine>& lines, uint32_t number) {
    // Linear search; when a number repeats, its first line wins.
    for (const DictLine& line : lines) {
        if (line.number == number) {
            return &line;
        }
    }
    return nullptr;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    // Binary mode keeps the CR and LF bytes as they are for SplitLines.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string DictCompose(uint32_t number, std::string_view text, bool found,
                        const DictOptions& options) {
    std::string result;
    // With code and text both on, the result is the number as six hex digits in brackets, a space,
    // then the text.
    if (options.code) {
        result += "[" + common::HexDigits(number, 6) + "]";
    }
    if (options.text) {
        if (!result.empty()) {
            result += ' ';
        }
        result += text;
    }
    if (options.star && found) {
        result.insert(result.begin(), '*');
    }
    // With every option off, or with only text on and an empty text, the result becomes "?" and
    // eight hex digits, so it is never empty.
    if (result.empty()) {
        result = "?" + common::HexDigits(number, 8);
    }
    // A '|' in a dictionary text stands for a line break and becomes CR.
    for (char& c : result) {
        if (c == '|') {
            c = '\r';
        }
    }
    return result;
}

std::optional<uint32_t> DictParseNumber(std::string_view word) {
    // Accepts a 0x or $ prefix, or bare hex digits.
    if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
    } else if (!word.empty() && word[0] == '$') {
        word.remove_prefix(1);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : word) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        // Checked after each digit, so an overlong word fails instead of wrapping around.
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
    }
    // Number 0 is refused, so 0 never names an entry.
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

DictParsed DictParse(std::string_view text) {
    DictParsed parsed;
    for (std::string_view line : SplitLines(text)) {
        // Counts every line, skipped ones included; DictLoad logs this count.
        ++parsed.linesRead;
        size_t begin = line.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            continue;
        }
        line.remove_prefix(begin);
        // A line needs a number, a space and then the text; everything after the first space is
        // kept as it stands, further spaces included.
        size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            continue;
        }
        std::optional<uint32_t> number = DictParseNumber(line.substr(0, space));
        if (!number) {
            continue;
        }
        parsed.lines.push_back({*number, std::string(line.substr(space + 1))});
    }
    return parsed;
}

std::string DictStripComments(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    bool inBlock = false;
    size_t i = 0;
    while (i < text.size()) {
        if (inBlock) {
            if (text.compare(i, 2, "*/") == 0) {
                inBlock = false;
                i += 2;
            } else {
                // Line ends inside a block comment are kept so that the
                // lines around it stay apart; the empty lines go below.
                if (text[i] == '\r' || text[i] == '\n') {
                    stripped += text[i];
                }
                ++i;
            }
            continue;
        }
        // A // comment runs up to the line end, which is kept; this holds inside a text as well.
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            inBlock = true;
            i += 2;
            continue;
        }
        stripped += text[i];
        ++i;
    }
    std::string out;
    out.reserve(stripped.size());
    // Empty lines are dropped, and each kept line ends in LF.
    for (std::string_view line : SplitLines(stripped)) {
        if (!line.empty()) {
            out.append(line);
            out += '\n';
        }
    }
    return out;
}

std::string DictName(int index) {
    // An index outside 0..255 gives an empty name, which DictReadSource treats as no source.
    if (index < 0 || index > 255) {
        return {};
    }
    return "DICT_" + common::HexDigits(static_cast<uint32_t>(index), 2);
}

DictSourceText DictReadSource(const std::string& baseFolder, int index,
                              const std::string& installedFolder) {
    std::string name = DictName(index);
    if (name.empty()) {
        return {};
    }
    // The first source found wins, in the order base folder, installed folder, built-in resource.
    if (std::optional<std::string> file = ReadWholeFile(baseFolder + name + ".txt")) {
        return {DictSource::kFile, std::move(*file)};
    }
    if (!installedFolder.empty()) {
        if (std::optional<std::string> file = ReadWholeFile(installedFolder + name + ".txt")) {
            return {DictSource::kInstalled, DictStripComments(*file)};
        }
    }
    if (std::optional<std::string_view> builtin = DictBuiltinResource(name)) {
        return {DictSource::kBuiltin, DictStripComments(*builtin)};
    }
    return {};
}

Dictionary::Dictionary(Setup setup) : setup_(std::move(setup)) {
    // Edit mode turns the star on, so found texts are marked.
    edit_ = setup_.dictionaryEdit != 0;
    options_.star = setup_.dictionaryEdit != 0;
    options_.code = false;
    options_.text = true;
}

bool Dictionary::DictLoad(int index) {
    // The numbers the previous load set, kept so that those this load no longer sets can be
    // released.
    const std::vector<uint32_t> before = std::move(applied_);
    applied_.clear();
    lines_.clear();
    loaded_ = false;
    language_ = index;
    if (setup_.log) {
        setup_.log("langIndex=" + std::to_string(index));
    }
    // In edit mode with every option off, text is switched back on and edit mode ends, so the
    // controls do not all show the "?" form.
    if (edit_ && !options_.star && !options_.code && !options_.text) {
        options_.text = true;
        edit_ = false;
    }
    DictSourceText source = DictReadSource(setup_.baseFolder, index, setup_.installedFolder);
    if (source.source == DictSource::kNone) {
        // No such language: the built-in English texts stand in, so that no
        // control keeps an internal name, and MZT.ini keeps what it holds.
        if (setup_.log) {
            setup_.log("langMissing=<" + std::to_string(index) + "> built-in English shown");
        }
        loaded_ = true;
        ApplyEnglishExcept(lines_);
        // Numbers the old language set that English does not cover are cleared.
        ReleaseMissing(before);
        return false;
    }
    DictParsed parsed = DictParse(source.text);
    if (setup_.log) {
        setup_.log("langEntries=" + std::to_string(parsed.linesRead));
    }
    for (DictLine& line : parsed.lines) {
        std::string display = DictCompose(line.number, line.text, true);
        if (display.empty()) {
            continue;
        }
        Apply(line.number, display);
        lines_.push_back(std::move(line));
    }
    loaded_ = true;
    ApplyEnglishExcept(lines_);
    ReleaseMissing(before);
    // Only a successful load stores the language in MZT.ini.
    if (setup_.ini) {
        setup_.ini->WriteInt("Config", "Language", index);
    }
    return true;
}

void Dictionary::ApplyEnglishExcept(const std::vector<DictLine>& have) {
    // Numbers `have` lacks show the built-in English text (not found, so
    // without the star), never what a control held before.
    for (const DictLine& english : BuiltinEnglish()) {
        // The second test skips an English number that repeats after its first line, so each
        // number is applied once.
        if (FindLine(have, english.number) != nullptr ||
            FindLine(BuiltinEnglish(), english.number) != &english) {
            continue;
        }
        Apply(english.number, DictCompose(english.number, english.text, false));
    }
}

void Dictionary::Apply(uint32_t number, const std::string& display) {
    applied_.push_back(number);
    if (setup_.apply) {
        setup_.apply(number, display);
    }
}

void Dictionary::ReleaseMissing(const std::vector<uint32_t>& before) {
    // A sorted copy for binary_search. Inserting each released number keeps the copy sorted, and a
    // number listed twice in before is released only once.
    std::vector<uint32_t> now = applied_;
    std::sort(now.begin(), now.end());
    for (const uint32_t number : before) {
        if (!std::binary_search(now.begin(), now.end(), number)) {
            // Said once; a later load releases it no more.
            now.insert(std::upper_bound(now.begin(), now.end(), number), number);
            if (setup_.apply) {
                setup_.apply(number, std::string());
            }
        }
    }
}

std::string Dictionary::DictText(uint32_t number, std::string_view fallback) const {
    if (const DictLine* line = FindLine(lines_, number)) {
        return DictCompose(number, line->text, true);
    }
    // Before any load only the caller's fallback is used; after a load the built-in English text
    // comes before it.
    if (loaded_) {
        if (const DictLine* english = FindLine(BuiltinEnglish(), number)) {
            return DictCompose(number, english->text, false);
        }
    }
    return DictCompose(number, fallback, false);
}

std::string Dictionary::DictCompose(uint32_t number, std::string_view text, bool found) const {
    return shell::DictCompose(number, text, found, options_);
}

void Dictionary::SetOption(Option option, bool on) {
    switch (option) {
        case Option::kStar:
            options_.star = on;
            break;
        case Option::kCode:
            options_.code = on;
            break;
        case Option::kText:
            options_.text = on;
            break;
    }
    // Each option change reloads the current language, so every control takes the new form.
    DictLoad(language_);
}

std::string DictBuiltinText(uint32_t number) {
    const DictLine* english = FindLine(BuiltinEnglish(), number);
    if (english == nullptr) {
        return {};
    }
    // Built with default-constructed DictOptions rather than the dictionary's own options.
    return DictCompose(number, english->text, false, DictOptions{});
}

Dictionary& TheDictionary() {
    static Dictionary dictionary;
    return dictionary;
}

void DictInstall(Dictionary dictionary) {
    // Replaces the global dictionary by move without loading anything and without taking
    // DictMutex.
    TheDictionary() = std::move(dictionary);
}

// Recursive, so a call from inside DictLoad, such as from an apply callback, can take it again on
// the same thread without a deadlock.
std::recursive_mutex& DictMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool DictLoad(int index) {
    const std::lock_guard<std::recursive_mutex> lock(DictMutex());
    return TheDictionary().DictLoad(index);
}

std::string DictText(uint32_t number, std::string_view fallback) {
    const std::lock_guard<std::recursive_mutex> lock(DictMutex());
    return TheDictionary().DictText(number, fallback);
}

}  // namespace mzt::shell
