// The dictionary: language-dependent captions by eight-digit hexadecimal text
// number. Two dictionaries are built in (index 0 German, index 1 English); a
// file DICT_<hh>.txt in the base folder takes the place of the built-in one
// with the same index, and so does, when the base folder has none, the one
// installed with the program (read like a built-in one).
//
// Text format, one entry a line: leading spaces, the number in hexadecimal
// (optionally with "0X" or "$" in front), one space, the text. Lines whose
// number is missing, not hexadecimal or 0, and lines without a space after
// the number, are skipped. "|" in a text is a line break (shown as CR).
// Built-in dictionaries have their "//" and "/* */" comments removed first;
// dictionary files are read as they are. All texts are 8-bit
// (Windows-1252) bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mzt::shell {

class IniFile;

// One accepted line of a dictionary.
struct DictLine {
    uint32_t number = 0;
    std::string text;
};

// The three display options.
struct DictOptions {
    bool star = false;  // "*" before every text that came from the dictionary
    bool code = false;  // "[" + six hex digits + "]"
    bool text = true;   // the text itself
};

// The display text of a number under the options: "[NNNNNN]" when code is
// on, then (after a space when something stands before it) the text when
// text is on, "*" in front when star is on and the text was found; "?" and
// the eight-digit number when all that gives nothing. Every "|" becomes CR.
std::string DictCompose(uint32_t number, std::string_view text, bool found,
                        const DictOptions& options);

// The number at the start of a line ("0X" or "$" allowed, hexadecimal,
// up to 32 bits); nullopt when it is missing, malformed or 0.
std::optional<uint32_t> DictParseNumber(std::string_view word);

// Splits dictionary text into its entries, in file order. Lines end at CR,
// LF or CR LF.
struct DictParsed {
    std::vector<DictLine> lines;  // lines with a valid number
    size_t linesRead = 0;         // every line of the text
};
DictParsed DictParse(std::string_view text);

// Removes "//" comments (to the end of the line) and "/* */" comments (also
// across lines) and drops the lines that become empty.
std::string DictStripComments(std::string_view text);

// "DICT_" + the index as two uppercase hexadecimal digits, e.g. "DICT_01";
// empty for an index outside 0..255.
std::string DictName(int index);

// The built-in dictionary of that name ("DICT_00", "DICT_01"), raw with its
// comments; nullopt when there is none.
std::optional<std::string_view> DictBuiltinResource(std::string_view name);

// The built-in English text of `number`, each "|" as CR: the caption a
// control shows before any dictionary is loaded (and keeps as its own).
// Empty when the built-in English dictionary has no such number.
std::string DictBuiltinText(uint32_t number);

// Where a dictionary's text comes from.
enum class DictSource { kNone, kFile, kInstalled, kBuiltin };

// The text of dictionary `index`: the file <baseFolder>DICT_<hh>.txt when it
// exists (read as it is), else the installed <installedFolder>DICT_<hh>.txt
// (no installed folder when empty), else the built-in one; installed and
// built-in dictionaries have their comments removed.
struct DictSourceText {
    DictSource source = DictSource::kNone;
    std::string text;
};
DictSourceText DictReadSource(const std::string& baseFolder, int index,
                              const std::string& installedFolder = {});

// The loaded dictionary and its options. The shell owns one; the free
// functions below reach it.
class Dictionary {
  public:
    // Hands one number and its display text to the page owning its group.
    // An empty display says that the dictionary now loaded has no text for
    // a number that an earlier one gave: the control shows its own caption
    // again.
    using ApplyFn = std::function<void(uint32_t number, const std::string& display)>;
    using LogFn = std::function<void(const std::string& line)>;

    struct Setup {
        std::string baseFolder;  // with its trailing separator
        // The dictionaries installed with the program, with its trailing
        // separator; empty for none.
        std::string installedFolder;
        IniFile* ini = nullptr;  // MZT.ini, for [Config] Language
        bool developer = false;  // the developer switch
        int dictionaryEdit = 0;  // MZT.ini [Dictionary] Edit
        LogFn log;               // the log writer (LogLine)
        ApplyFn apply;           // the window's caption setter
    };

    Dictionary() = default;
    // Takes the setup and sets the start options from the dictionary edit
    // value: star from it, code off, text on.
    explicit Dictionary(Setup setup);

    // Loads dictionary `index` and applies its texts, then the built-in
    // English text of every number it lacks, then an empty display for
    // every number the last load applied and this one has no text for
    // (neither its own nor the built-in English), and stores the index as
    // MZT.ini [Config] Language. False when there is neither a file nor a
    // built-in dictionary: the built-in English texts are then applied and
    // looked up instead (not marked as found), the loaded lines stay empty
    // and MZT.ini is left alone.
    bool DictLoad(int index);
    // The display text for `number`: the first loaded line with that number
    // (found), else, while a dictionary is loaded, the built-in English text
    // of that number, else `fallback` (both not found), composed under the
    // options.
    std::string DictText(uint32_t number, std::string_view fallback) const;
    std::string DictCompose(uint32_t number, std::string_view text, bool found) const;

    int CurrentLanguage() const { return language_; }
    const std::vector<DictLine>& Lines() const { return lines_; }
    const DictOptions& Options() const { return options_; }
    bool DictionaryEdit() const { return edit_; }
    // Whether the window shows the three option check boxes and the expert
    // mode check box.
    bool OptionBoxesVisible() const { return edit_; }
    bool ExpertModeVisible() const { return setup_.developer; }

    // A click on an option check box: sets the option and loads the current
    // dictionary again. The caller plays SND_KEY.
    enum class Option { kStar, kCode, kText };
    void SetOption(Option option, bool on);

  private:
    // Applies the built-in English text of every number `have` lacks.
    void ApplyEnglishExcept(const std::vector<DictLine>& have);
    // Hands one text to the window and notes the number as applied.
    void Apply(uint32_t number, const std::string& display);
    // The empty display for every number of `before` not applied since.
    void ReleaseMissing(const std::vector<uint32_t>& before);

    Setup setup_;
    DictOptions options_;
    bool edit_ = false;
    int language_ = -1;
    bool loaded_ = false;
    std::vector<DictLine> lines_;
    // The numbers the last load applied, in order.
    std::vector<uint32_t> applied_;
};

// The program's dictionary, used by DictText and DictLoad below. Until the
// shell installs one, DictText composes defaults under the start options.
Dictionary& TheDictionary();
// Held by DictLoad and DictText, and by anyone who touches TheDictionary()
// while another thread may look texts up.
std::recursive_mutex& DictMutex();
void DictInstall(Dictionary dictionary);
bool DictLoad(int index);
std::string DictText(uint32_t number, std::string_view fallback);

}  // namespace mzt::shell
