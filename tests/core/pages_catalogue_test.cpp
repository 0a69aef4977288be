// The signal catalogue: loading small fixtures (comments, duplicates, empty
// labels, sinks, bad lines), the fallback, chooser texts, the filter and the
// look-up; a generated full-size catalogue; and the shipped catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "link/BuiltinTexts.h"
#include "link/ParameterAccess.h"
#include "link/Signals.h"
#include "tests/support/SignalFixture.h"

using namespace mzt::pages;

namespace {

// Every kind of line the loader meets.
constexpr std::string_view kSmallCatalogue =
    "FileType=<QMT_SignalSourceDefinition>   // test catalogue\r\n"
    "/* a block comment\r\n"
    "   Code=<40000099> Label=<InsideComment> Type=<S16>\r\n"
    "   over three lines */\r\n"
    "// Section: inputs\r\n"
    "Code=<40010000> Label=<IFAC_Slot[ 0].appVal>  Description=<Messwert Slot phys. #0>   "
    "Unit=<> Type=<S32>\r\n"
    "Code=<0x401A0030> Label=<FreqA  > Description=<Frequenz A  > Unit=<Hz > Type=<s32>\n"
    "type=<u16> unit=<rpm> label=<RpmA> code=<$401A0032>\n"
    "Code=<401a0031> Label=<freqB> Type=<S16> // trailing comment\n"
    "\n"
    "Code=<40010001> Label=<> Description=<empty label> Type=<S32>\n"
    "Code=<40010002> Label=<   > Description=<blank label> Type=<S32>\n"
    "Code=<40010003> Description=<no label at all> Type=<S32>\n"
    "Code=<40G1> Label=<BadCode> Type=<U32>\n"
    "Code=<40010000> Label=<SlotZeroAgain> Type=<U16>\n"
    "Code=<401A0040> Label=<Wide> Type=<I32>\n"
    "garbage without pairs\n"
    "Code=<10018020> Label=<IFAC_Slot[ 0].altValu> Description=<Alternativer Messwert "
    "IFAC_Slot[ 0]> Type=<S32>\r\n"
    "Code=<10018021> Label=<SinkFreq16> Type=<U16>\r\n";

// One wanted entry. type holds the loader's type number, or -1 for none, as for the Off and
// Undefined pseudo entries.
struct Expected {
    uint32_t code;
    const char* label;
    const char* description;
    const char* unit;
    int type;
};

// Sizes are compared first with ASSERT, because indexing want past its end would be undefined. The
// trace names a failing entry by its index and label.
void ExpectEntries(const std::vector<SignalEntry>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + " " + got[i].label);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].label, want[i].label);
        EXPECT_EQ(got[i].description, want[i].description);
        EXPECT_EQ(got[i].unit, want[i].unit);
        EXPECT_EQ(got[i].type, want[i].type);
    }
}

std::vector<std::string> LabelsOf(const std::vector<SignalEntry>& entries) {
    std::vector<std::string> out;
    for (const SignalEntry& e : entries) {
        out.push_back(e.label);
    }
    return out;
}

// Reads in binary mode so line endings stay as stored, because the compiled text is compared with
// it byte for byte.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The repository root, as the build names it (a compiler cache may shorten
// this file's own path).
std::filesystem::path SourceRoot() {
    // MZT_SOURCE_DIR must be defined by the build as a path string, or this line does not compile.
    return MZT_SOURCE_DIR;
}

}  // namespace

// Traced through the fixture: the block comment and the // lines are skipped. Codes read as plain
// hex, with 0x or $, in either case, and keys and type names match in any case. Values are
// trimmed, so "FreqA  " gives FreqA. Lines with an empty, blank or missing label, and the line
// without pairs, are dropped. The bad code 40G1 is kept as 0, and the repeated code 40010000 and
// the unknown type I32 (-1) are kept in file order. Off comes first and Undefined last.
TEST(PagesCatalogue, LoadsEveryKindOfLine) {
    ExpectEntries(
        LoadSignalCatalogueText(kSmallCatalogue),
        {
            {0x00000000, "Off", "", "", -1},
            {0x40010000, "IFAC_Slot[ 0].appVal", "Messwert Slot phys. #0", "", 3},
            {0x401A0030, "FreqA", "Frequenz A", "Hz", 3},
            {0x401A0032, "RpmA", "", "rpm", 5},
            {0x401A0031, "freqB", "", "", 2},
            {0x00000000, "BadCode", "", "", 6},
            {0x40010000, "SlotZeroAgain", "", "", 5},
            {0x401A0040, "Wide", "", "", -1},
            {0x10018020, "IFAC_Slot[ 0].altValu", "Alternativer Messwert IFAC_Slot[ 0]", "", 3},
            {0x10018021, "SinkFreq16", "", "", 5},
            {0xFFFFFFFF, "Undefined", "", "", -1},
        });
}

// When a key appears twice on one line, its first value is kept (First, 00000011, S16, mA). The
// unknown key Other is ignored.
TEST(PagesCatalogue, FirstPairOfAKeyCounts) {
    ExpectEntries(
        LoadSignalCatalogueText("FileType=<QMT_SignalSourceDefinition>\n"
                                "Type=<S16> Label=<First> Code=<00000011> Label=<Second> "
                                "Code=<00000022> Type=<U32> Other=<x> Unit=<mA> Unit=<V>\n"),
        {
            {0x00000000, "Off", "", "", -1},
            {0x00000011, "First", "", "mA", 2},
            {0xFFFFFFFF, "Undefined", "", "", -1},
        });
}

TEST(PagesCatalogue, HeaderAndFallback) {
    const std::vector<std::string> onlyPseudo = {"Off", "Undefined"};
    struct Case {
        const char* name;
        std::string_view text;
    };
    // Each case either has a header with no records or lacks a valid first header line, and each
    // yields only the two pseudo entries.
    const Case cases[] = {
        {"header only", "FileType=<QMT_SignalSourceDefinition>\r\n"},
        {"header and comments only",
         "FileType=<QMT_SignalSourceDefinition>\r\n// one\r\n/* two */\r\n"},
        {"wrong file type", "FileType=<QMT_LoggerData>\r\nCode=<1> Label=<A> Type=<S16>\r\n"},
        {"no header", "Code=<1> Label=<A> Type=<S16>\r\nCode=<2> Label=<B> Type=<S16>\r\n"},
        {"header commented out",
         "//FileType=<QMT_SignalSourceDefinition>\r\nCode=<1> Label=<A> Type=<S16>\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LabelsOf(LoadSignalCatalogueText(c.text)), onlyPseudo) << c.name;
    }
    // The file type is found case-insensitively and may carry more text.
    EXPECT_EQ(LabelsOf(LoadSignalCatalogueText(
                  "filetype=<qmt_signalsourcedefinition V2>\nCode=<1> Label=<A> Type=<S16>\n")),
              (std::vector<std::string>{"Off", "A", "Undefined"}));

    // A missing or empty resource: the built-in fallback lines.
    const std::vector<SignalEntry> fallback = LoadSignalCatalogueText("");
    // Unlike the header-only cases above, empty text yields the built-in fallback. Its Nulldevice
    // entry, of type 2 (S16), sits between the two pseudo entries.
    ExpectEntries(fallback, {
                                {0x00000000, "Off", "", "", -1},
                                {0xFFFFFFFF, "Nulldevice", "Test signal", "None", 2},
                                {0xFFFFFFFF, "Undefined", "", "", -1},
                            });
    // Look-up takes the first entry of a code: "Nulldevice" hides "Undefined".
    ASSERT_NE(FindSignal(fallback, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(FindSignal(fallback, 0xFFFFFFFF)->label, "Nulldevice");
    // A chooser text is the code in eight upper-case hex digits in brackets, then the label. The
    // type name follows in parentheses only when the type is known.
    EXPECT_EQ(SignalChooserTexts(fallback, true),
              (std::vector<std::string>{"[00000000] Off", "[FFFFFFFF] Nulldevice (SI16)",
                                        "[FFFFFFFF] Undefined"}));
}

TEST(PagesCatalogue, LookupTakesTheFirstEntry) {
    const std::vector<SignalEntry> entries = LoadSignalCatalogueText(kSmallCatalogue);
    struct Case {
        uint32_t code;
        const char* label;  // nullptr: none
    };
    const Case cases[] = {
        {0x40010000, "IFAC_Slot[ 0].appVal"},  // not "SlotZeroAgain"
        {0x00000000, "Off"},                   // not "BadCode"
        {0xFFFFFFFF, "Undefined"},
        {0x10018020, "IFAC_Slot[ 0].altValu"},
        {0x40010001, nullptr},  // its line had an empty label
        {0x40000099, nullptr},  // inside the block comment
    };
    // A null label marks a code that must not be found at all, so dropped lines and commented
    // lines create no entry.
    for (const Case& c : cases) {
        const SignalEntry* e = FindSignal(entries, c.code);
        if (c.label == nullptr) {
            EXPECT_EQ(e, nullptr) << SignalCodeText(c.code);
        } else {
            ASSERT_NE(e, nullptr) << SignalCodeText(c.code);
            EXPECT_EQ(e->label, c.label);
        }
    }
}

// The indices follow the load order of kSmallCatalogue, with Off at 0 and BadCode at 5, which is
// shown with its code read as 0.
TEST(PagesCatalogue, ChooserTextsAndTypeNames) {
    const std::vector<SignalEntry> entries = LoadSignalCatalogueText(kSmallCatalogue);
    const std::vector<std::string> withType = SignalChooserTexts(entries, true);
    const std::vector<std::string> plain = SignalChooserTexts(entries, false);
    ASSERT_EQ(withType.size(), entries.size());
    EXPECT_EQ(withType.front(), "[00000000] Off");
    EXPECT_EQ(withType.back(), "[FFFFFFFF] Undefined");
    EXPECT_EQ(withType[1], "[40010000] IFAC_Slot[ 0].appVal (SI32)");
    EXPECT_EQ(withType[3], "[401A0032] RpmA (UI16)");
    EXPECT_EQ(withType[4], "[401A0031] freqB (SI16)");
    EXPECT_EQ(withType[5], "[00000000] BadCode (UI32)");
    EXPECT_EQ(withType[7], "[401A0040] Wide");  // unknown type: no suffix
    EXPECT_EQ(plain[1], "[40010000] IFAC_Slot[ 0].appVal");

    struct Name {
        int type;
        const char* name;
    };
    // Only the four types 2, 3, 5 and 6 have names. Every other number, including the gaps 0, 4
    // and 7, gives "?".
    const Name names[] = {{2, "SI16"}, {3, "SI32"}, {5, "UI16"}, {6, "UI32"},
                          {-1, "?"},   {0, "?"},    {4, "?"},    {7, "?"}};
    for (const Name& n : names) {
        EXPECT_EQ(SignalTypeName(n.type), n.name) << n.type;
    }
    // Parsing matches whole type words in any case, with no trimming. A leading space, a suffix or
    // the name form SI16 gives -1, and so do I32 and S8.
    const std::pair<const char*, int> types[] = {
        {"S16", 2}, {"s32", 3}, {"U16", 5},   {"u32", 6},   {"I32", -1},
        {"S8", -1}, {"", -1},   {" S16", -1}, {"S16X", -1}, {"SI16", -1}};
    for (const auto& [text, type] : types) {
        EXPECT_EQ(SignalTypeOf(text), type) << text;
    }
}

TEST(PagesCatalogue, FilterRules) {
    // BadCode is removed because code 0 passes every filter and would join each expected list. Its
    // behaviour is checked at the end.
    std::vector<SignalEntry> entries = LoadSignalCatalogueText(kSmallCatalogue);
    // The entry whose bad code read as 0 is looked at separately below.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const SignalEntry& e) { return e.label == "BadCode"; }),
                  entries.end());
    struct Case {
        const char* name;
        bool sources, sinks, want16, want32;
        const char* search;
        std::vector<std::string> labels;
    };
    // From the cases: in this fixture the two 1001 codes are the sinks and all others are sources.
    // The 16-bit filter keeps S16 and U16 and the 32-bit filter keeps S32 and U32. Wide, of
    // unknown type, passes only when both widths are wanted. The search matches in any case
    // (FreqA, freqB and SinkFreq16 for freq). Off and Undefined are always present, exactly once.
    const std::vector<Case> cases = {
        {"sources, all widths",
         true,
         false,
         true,
         true,
         "",
         {"Off", "IFAC_Slot[ 0].appVal", "FreqA", "RpmA", "freqB", "SlotZeroAgain", "Wide",
          "Undefined"}},
        {"sinks only",
         false,
         true,
         true,
         true,
         "",
         {"Off", "IFAC_Slot[ 0].altValu", "SinkFreq16", "Undefined"}},
        {"neither direction", false, false, true, true, "", {"Off", "Undefined"}},
        {"16-bit sources",
         true,
         false,
         true,
         false,
         "",
         {"Off", "RpmA", "freqB", "SlotZeroAgain", "Undefined"}},
        {"32-bit sources",
         true,
         false,
         false,
         true,
         "",
         {"Off", "IFAC_Slot[ 0].appVal", "FreqA", "Undefined"}},
        {"no width", true, true, false, false, "", {"Off", "Undefined"}},
        {"search any case",
         true,
         true,
         true,
         true,
         "freq",
         {"Off", "FreqA", "freqB", "SinkFreq16", "Undefined"}},
        {"search upper case",
         true,
         false,
         true,
         true,
         "FREQ",
         {"Off", "FreqA", "freqB", "Undefined"}},
        {"search and width",
         true,
         true,
         true,
         false,
         "Freq",
         {"Off", "freqB", "SinkFreq16", "Undefined"}},
        {"search finds nothing", true, true, true, true, "nothing", {"Off", "Undefined"}},
        {"search for a pseudo label", true, true, true, true, "Off", {"Off", "Undefined"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            LabelsOf(FilterSignals(entries, c.sources, c.sinks, c.want16, c.want32, c.search)),
            c.labels)
            << c.name;
    }

    // Codes 0 and 0xFFFFFFFF pass every filter, whatever their label or type.
    const std::vector<SignalEntry> odd = {{0, "BadCode", "", "", kSignalTypeU32},
                                          {0x40000001, "Plain", "", "", kSignalTypeS16},
                                          {0xFFFFFFFF, "Nulldevice", "", "", kSignalTypeS16}};
    // Both directions and both widths are off and the search matches nothing, yet the entries with
    // codes 0 and 0xFFFFFFFF stay whatever their label, and Plain is dropped.
    EXPECT_EQ(LabelsOf(FilterSignals(odd, false, false, false, false, "xyz")),
              (std::vector<std::string>{"BadCode", "Nulldevice"}));
}

TEST(PagesCatalogue, GeneratedFullSizeCatalogue) {
    using mzt::test::SignalFixture;
    const std::vector<SignalEntry> entries = LoadSignalCatalogueText(SignalFixture::Text());
    // The two added entries are Off and Undefined. The loop below skips them by starting at 1 and
    // stopping one before the end.
    ASSERT_EQ(entries.size(), static_cast<size_t>(SignalFixture::kEntries) + 2);

    std::map<int, int> perType;
    for (size_t i = 1; i + 1 < entries.size(); ++i) {
        ++perType[entries[i].type];
    }
    EXPECT_EQ(perType, (std::map<int, int>{{2, SignalFixture::kS16},
                                           {3, SignalFixture::kS32},
                                           {5, SignalFixture::kU16},
                                           {6, SignalFixture::kU32}}));

    // Each filtered count adds 2 for the pseudo entries, which these filters keep.
    const auto sinks = FilterSignals(entries, false, true, true, true, "");
    EXPECT_EQ(sinks.size(), static_cast<size_t>(SignalFixture::kSinks) + 2);
    EXPECT_EQ(sinks.front().label, "Off");
    EXPECT_EQ(sinks.back().label, "Undefined");
    const auto sources = FilterSignals(entries, true, false, true, true, "");
    EXPECT_EQ(sources.size(),
              static_cast<size_t>(SignalFixture::kEntries - SignalFixture::kSinks) + 2);
    const auto freq = FilterSignals(entries, true, true, true, true, "freq");
    EXPECT_EQ(freq.size(), static_cast<size_t>(SignalFixture::kFreqLabels) + 2);
    const auto only16 = FilterSignals(entries, true, true, true, false, "");
    EXPECT_EQ(only16.size(), static_cast<size_t>(SignalFixture::kS16 + SignalFixture::kU16) + 2);

    // The repeated codes find their first entry; the last entry is found too.
    for (int i : {1000, 2200}) {
        // For i of 1000 and 2200, looking up entry i+1's code returns entry i's label, so each
        // pair shares a code and the earlier entry wins. The last-entry check shows the look-up
        // reaches the end of a full-size list.
        const SignalEntry* e = FindSignal(entries, SignalFixture::Code(i + 1));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->label, SignalFixture::Label(i));
    }
    const SignalEntry* last = FindSignal(entries, SignalFixture::Code(SignalFixture::kEntries - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->label, SignalFixture::Label(SignalFixture::kEntries - 1));
}

TEST(PagesCatalogue, CompiledTextsEqualTheResourceFiles) {
    for (const char* name : {"SIGNALPOOL_0001", "RDV_LMTS_SOURCES"}) {
        const std::filesystem::path file =
            SourceRoot() / "resources" / "text" / (std::string(name) + ".txt");
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // A mismatch means the compiled texts differ from the files, and the failure message names
        // the script to run.
        EXPECT_EQ(BuiltinText(name), ReadWholeFile(file))
            << name << ": run resources/tools/embed_texts.py";
    }
    // A name with no compiled text gives an empty string.
    EXPECT_TRUE(BuiltinText("SIGNALPOOL_0002").empty());
}

TEST(PagesCatalogue, ShippedCatalogueStructure) {
    // Every record line of the resource is a complete, well-formed entry.
    std::vector<std::string> lines = mzt::common::SplitLines(BuiltinText(kSignalCatalogueName));
    // Comments are stripped before the header check, so the header is the first line left and
    // commented-out records are not checked.
    mzt::common::StripComments(lines);
    ASSERT_GT(lines.size(), 1u);
    EXPECT_TRUE(mzt::common::HasFileType(lines.front(), kSignalFileType));
    std::set<uint32_t> codes;
    bool sinkSeen = false;
    size_t records = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            continue;
        }
        ++records;
        SCOPED_TRACE(line);
        const std::string code = mzt::common::FindValue("Code", line);
        // A code must be exactly eight hex digits that format back to themselves, that is,
        // upper-case and zero-padded as SignalCodeText writes them.
        ASSERT_EQ(code.size(), 8u);
        EXPECT_EQ(SignalCodeText(mzt::common::ParseHex(code)), code);
        const uint32_t value = mzt::common::ParseHex(code);
        // 0 and 0xFFFFFFFF belong to the Off and Undefined pseudo entries, so the file may not use
        // them.
        EXPECT_NE(value, 0u);
        EXPECT_NE(value, 0xFFFFFFFFu);
        EXPECT_TRUE(codes.insert(value).second) << "code given twice";
        EXPECT_FALSE(mzt::common::FindValue("Label", line).empty());
        EXPECT_NE(SignalTypeOf(mzt::common::FindValue("Type", line)), -1);
        // Sinks form the last section.
        if (IsSignalSink(value)) {
            // Once a sink code has been seen, any later source fails the test, so all sinks must
            // come after the sources.
            sinkSeen = true;
        } else {
            EXPECT_FALSE(sinkSeen) << "source after the sinks";
        }
    }
    const std::vector<SignalEntry> entries = LoadSignalCatalogue();
    // Every checked record becomes one entry, plus the two pseudo entries, so the loader drops
    // none of them.
    EXPECT_EQ(entries.size(), records + 2);
    EXPECT_EQ(entries.front().label, "Off");
    EXPECT_EQ(entries.back().label, "Undefined");
}

TEST(PagesCatalogue, ShippedCatalogueHoldsTheCodesThePagesUse) {
    const std::vector<SignalEntry> entries = LoadSignalCatalogue();
    auto has = [&](uint32_t code) { return FindSignal(entries, code) != nullptr; };

    // Every source the source list offers.
    for (const SourceEntry& row : SourceList::Builtin().AllRows()) {
        EXPECT_TRUE(has(row.code)) << row.label;
    }
    // The measured value of every slot.
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const SignalEntry* e = FindSignal(entries, 0x40010000 + slot);
        ASSERT_NE(e, nullptr) << slot;
        char label[32];
        // %2u pads the slot to two places, so slot 3 gives IFAC_Slot[ 3].appVal and slot 12 gives
        // IFAC_Slot[12].appVal.
        std::snprintf(label, sizeof label, "IFAC_Slot[%2u].appVal", slot);
        EXPECT_EQ(e->label, label);
        EXPECT_EQ(e->type, kSignalTypeS32);
    }
    // The frequencies the frequency input page reads, the status light and
    // the slot 0 alternative value sink.
    EXPECT_TRUE(has(0x401A0077));
    EXPECT_TRUE(has(0x401A0078));
    ASSERT_TRUE(has(0x40040000));
    EXPECT_EQ(FindSignal(entries, 0x40040000)->label, "DISP_StatusAmpel");
    ASSERT_TRUE(has(0x10018020));
    EXPECT_EQ(FindSignal(entries, 0x10018020)->label, "IFAC_Slot[ 0].altValu");

    // Device parameters: the last four hexadecimal digits spell the number.
    auto parameterCode = [](uint32_t number) {
        // Each decimal digit goes into its own four-bit group: 6070 gives 6<<12 | 0<<8 | 7<<4 | 0
        // = 0x6070, so the code is 0x40E06070. Numbers from 10000 up would not fit, and the
        // literal numbers listed here are all below that.
        return 0x40E00000u |
               static_cast<uint32_t>((number / 1000) << 12 | (number / 100 % 10) << 8 |
                                     (number / 10 % 10) << 4 | (number % 10));
    };
    EXPECT_EQ(parameterCode(6070), 0x40E06070u);
    ASSERT_TRUE(has(0x40E06070));
    EXPECT_EQ(FindSignal(entries, 0x40E06070)->label, "RDV7710.OpMode");
    // The wanted numbers are the exposed parameters, the listed extras, and two per slot
    // (3600+slot and 3750+slot) for the 16 slots.
    std::vector<uint32_t> numbers(kExposedParameters.begin(), kExposedParameters.end());
    for (uint32_t n :
         {3608u, 3609u, 3758u, 3759u, 3700u, 3800u, 3810u, 3820u, 4500u, 5100u, 5110u, 6100u}) {
        numbers.push_back(n);
    }
    for (uint32_t slot = 0; slot < 16; ++slot) {
        numbers.push_back(3600 + slot);
        numbers.push_back(3750 + slot);
    }
    for (uint32_t n : numbers) {
        EXPECT_TRUE(has(parameterCode(n))) << "parameter " << n;
    }
    // And nothing in the parameter range that is not one of those.
    for (const SignalEntry& e : entries) {
        // The top half 0x40E0 marks the parameter range. The decoding below reverses
        // parameterCode, giving 6070 back from 0x40E06070.
        if ((e.code & 0xFFFF0000u) == 0x40E00000u) {
            const uint32_t c = e.code;
            const uint32_t n =
                (c >> 12 & 15) * 1000 + (c >> 8 & 15) * 100 + (c >> 4 & 15) * 10 + (c & 15);
            EXPECT_NE(std::find(numbers.begin(), numbers.end(), n), numbers.end())
                << SignalCodeText(c);
        }
    }
}
