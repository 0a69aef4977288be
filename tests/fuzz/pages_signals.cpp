// Arbitrary text as a signal catalogue, a source list, a parameter name and
// typed values. The catalogue loader agrees with FindValue line by line, a
// name's tree path gives the name back, and shown values read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "link/ParameterAccess.h"
#include "link/Signals.h"

using namespace mzt::pages;

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// A text of nothing but spaces becomes empty.
std::string TrimRight(std::string text) {
    const size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

void CheckCatalogue(const std::string& input) {
    const std::vector<SignalEntry> entries = LoadSignalCatalogueText(input);
    // Whatever the input, the result starts with Off (code 0) and ends with Undefined (code
    // 0xFFFFFFFF).
    Check(entries.size() >= 2);
    Check(entries.front().code == 0 && entries.front().label == "Off");
    Check(entries.back().code == 0xFFFFFFFF && entries.back().label == "Undefined");
    // Empty input loads the built-in fallback text, which has no lines to check against.
    if (input.empty()) {
        return;  // the fallback text
    }
    // The same entries by looking each key up on its own.
    std::vector<std::string> lines = mzt::common::SplitLines(input);
    mzt::common::StripComments(lines);
    std::vector<SignalEntry> expected;
    // Only text whose first line, after comments are removed, carries the file type counts.
    // Otherwise nothing is expected, and the result must be just the two end entries.
    if (lines.size() > 1 && mzt::common::HasFileType(lines.front(), kSignalFileType)) {
        for (size_t i = 1; i < lines.size(); ++i) {
            SignalEntry e;
            e.label = TrimRight(mzt::common::FindValue("Label", lines[i]));
            // Lines without a label are skipped, as the loader skips them.
            if (e.label.empty()) {
                continue;
            }
            e.code = mzt::common::ParseHex(TrimRight(mzt::common::FindValue("Code", lines[i])));
            e.description = TrimRight(mzt::common::FindValue("Description", lines[i]));
            e.unit = TrimRight(mzt::common::FindValue("Unit", lines[i]));
            e.type = SignalTypeOf(TrimRight(mzt::common::FindValue("Type", lines[i])));
            expected.push_back(e);
        }
    }
    // The loader's entries must be the expected ones in order, between the two end entries.
    Check(entries.size() == expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) {
        Check(entries[i + 1] == expected[i]);
    }
    // Filtering never drops the two end entries and never adds any.
    const std::vector<SignalEntry> kept = FilterSignals(entries, true, false, true, false, input);
    Check(kept.size() >= 2 && kept.size() <= entries.size());
    Check(SignalChooserTexts(entries, true).size() == entries.size());
}

void CheckSources(const std::string& input, int32_t mode) {
    const SourceList list(input);
    for (const SourceEntry& e : list.AllRows()) {
        // Each row's text must end with the row's own text and be longer than it.
        Check(e.line.size() > e.row.size());
        Check(e.line.compare(e.line.size() - e.row.size(), e.row.size(), e.row) == 0);
    }
    // A filter built from the input's first three characters can only narrow the list.
    const std::vector<SourceEntry> rows = list.Rows(mode, {input.substr(0, 3)});
    Check(rows.size() <= list.AllRows().size());
    const std::vector<std::string> texts = list.Load(mode, {}, false);
    const std::vector<SourceEntry> offered = list.Rows(mode);
    for (const SourceEntry& e : offered) {
        const int index = SourceIndex(e.code, true, texts);
        Check(index >= 0 && index < static_cast<int>(texts.size()));
        // Format and display come from the first offered row of the code.
        const uint32_t code = e.code & 0x7FFFFFFF;
        SourceFormatInfo format;
        SourceDisplayInfo display;
        if (code != 0) {
            for (const SourceEntry& r : offered) {
                if ((r.code & 0x7FFFFFFF) == code) {
                    format = {r.format, r.unit};
                    display = {r.displayFormat, r.unitSymbol};
                    break;
                }
            }
        }
        // Format and display must match the first offered row with the same low 31 bits; code 0
        // must give default values.
        Check(list.Format(mode, e.code | 0x80000000) == format);
        Check(list.Display(mode, e.code) == display);
    }
}

void CheckTreePath(const std::string& name) {
    const std::vector<std::string> path = TreePath(name);
    Check(path.size() >= 2 && path.size() <= kMaxTreeGroups + 1);
    // A name that cannot be split lands whole in the misc group.
    if (path.size() == 2 && path[0] == kMiscGroup && path[1] == name) {
        return;
    }
    std::string joined;
    for (const std::string& part : path) {
        Check(!part.empty());
        joined += (joined.empty() ? "" : ".") + part;
    }
    Check(joined == name);
    TreeNode root;
    // The same name inserted under two keys must, after sorting, still find the second key.
    InsertTreeName(root, name, 0x10000);
    InsertTreeName(root, name, 0x10001);
    SortTree(root);
    Check(FindTreeKey(root, 0x10001) != nullptr);
}

void CheckValues(const std::string& input, int32_t value) {
    for (int code :
         {9900, 9901, 9902, 9903, 9904, 9905, 9906, 9909, 9990, 9991, 3608, 3958, 6060, 6062, 0}) {
        // Parsing raw input only has to not crash. The round trip is checked only where shown and
        // read decimals agree, or read is unknown and shown is 0.
        ParseValue(code, input);
        if (ShownDecimals(code) >= 0 && (ReadDecimals(code) == ShownDecimals(code) ||
                                         (ReadDecimals(code) < 0 && ShownDecimals(code) == 0))) {
            Check(ParseValue(code, FormatValue(code, value)) == value);
        }
    }
    for (EditMode mode : {EditMode::kAutomatic, EditMode::kHexadecimal, EditMode::kDecimal}) {
        EditParseAnswer(input, mode);
        for (int digits : {0, 1, 4, 8, 9}) {
            // Every mode and digit count must read its own offered text back as the same value.
            Check(EditParseAnswer(EditOfferText(value, mode, digits), mode) == value);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    int32_t value = 0;
    // The value comes from up to the first four bytes in host byte order; shorter input leaves the
    // remaining bytes zero.
    std::memcpy(&value, data, size < sizeof value ? size : sizeof value);

    CheckCatalogue(input);
    // Prefixing the file type makes the line-by-line comparison actually run on the input.
    CheckCatalogue("FileType=<QMT_SignalSourceDefinition>\n" + input);
    CheckSources(input, value);
    CheckTreePath(input);
    CheckValues(input, value);
    return 0;
}
