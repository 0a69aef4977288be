// Parameter access: where a name sits in the object tree and the tree's
// order, the edit dialog's offered text, prompt and reading of the answer,
// and reading, writing and editing a parameter over a scripted link.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "link/ParameterAccess.h"
#include "tests/core/catalog_test_support.h"

using namespace mzt::pages;
using mzt::link::Bytes;
using mzt::link::PARM_DATA;

namespace {

// --- object tree ------------------------------------------------------------------

// The tree as indented lines: text and, for leaves, the key.
void Dump(const TreeNode& node, int depth, std::vector<std::string>& out) {
    for (const TreeNode& child : node.children) {
        std::string line(static_cast<size_t>(depth) * 2, ' ');
        line += child.text;
        if (child.key != kGroupKey) {
            line += " #" + std::to_string(child.key);
        }
        out.push_back(line);
        Dump(child, depth + 1, out);
    }
}

std::vector<std::string> Dump(const TreeNode& root) {
    std::vector<std::string> out;
    Dump(root, 0, out);
    return out;
}

// --- scripted device ------------------------------------------------------------

void PutWord(Bytes& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutLong(Bytes& b, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    PutWord(b, v & 0xFFFF);
    PutWord(b, v >> 16);
}
void PutText(Bytes& b, const std::string& text) {
    b.push_back(static_cast<char>(text.size()));
    b += text;
}

struct Descriptor {
    uint16_t code = 0;
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::string name = "Grp.Member";
    std::string description;
    std::string unit;
};

Descriptor Desc(uint16_t code, int32_t value, int32_t minimum, int32_t maximum) {
    Descriptor d;
    d.code = code;
    d.value = value;
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
}

// The 0x50/0x0001 answer for a descriptor (texts padded with blanks, as the
// device sends them).
Bytes DescriptorPayload(const Descriptor& d) {
    Bytes b;
    PutWord(b, d.code);
    PutWord(b, 7);  // table index
    PutLong(b, d.value);
    PutLong(b, d.minimum);
    PutLong(b, d.maximum);
    PutLong(b, 0);  // default
    PutText(b, d.name + "  ");
    PutText(b, d.description);
    PutText(b, d.unit);
    b.push_back(0);  // flags
    PutWord(b, 0);   // address
    PutWord(b, 0);   // array index
    return b;
}

Bytes Long(int32_t v) {
    Bytes b;
    PutLong(b, v);
    return b;
}

// A request payload of 0x50/0x0002: selector, access word, value.
Bytes WriteRequest(uint16_t number, uint16_t access, int32_t value) {
    Bytes b;
    PutWord(b, number);
    PutWord(b, access);
    PutLong(b, value);
    return b;
}

Bytes ReadRequest(uint16_t number) {
    Bytes b;
    PutWord(b, number);
    return b;
}

// A parameter access over a scripted link, with the sounds, log lines and
// dialogs it produced.
struct AccessRig {
    catalog_test::Rig link;
    std::vector<int> sounds;
    std::vector<std::string> logLines;
    struct Dialog {
        std::string title;
        std::string prompt;
        std::string offered;
    };
    std::vector<Dialog> dialogs;
    std::optional<std::string> answer;  // nullopt: the user cancels
    ParameterAccess access;

    explicit AccessRig(int userLevel = 1)
        : access(
              link.odi, userLevel, [this](int s) { sounds.push_back(s); },
              [this](const std::string& line) { logLines.push_back(line); },
              [this](const std::string& title, const std::string& prompt, std::string& text) {
                  dialogs.push_back({title, prompt, text});
                  if (!answer) {
                      return false;
                  }
                  text = *answer;
                  return true;
              }) {
        access.SetNote([this](const std::string& text) { notes.push_back(text); });
    }
    std::vector<std::string> notes;
};

using mzt::common::SND_DIDA;
using mzt::common::SND_GLUCK;
using mzt::common::SND_KEY;
using mzt::common::SND_NEIN;

}  // namespace

TEST(PagesParameterTree, NameToPath) {
    struct Case {
        const char* name;
        std::vector<std::string> path;
    };
    const std::vector<Case> cases = {
        {"Display.Contrast", {"Display", "Contrast"}},
        {"OpMode", {"Misc", "OpMode"}},
        {"A.B.C", {"A", "B", "C"}},
        {"A.b.c.D", {"A", "b", "c", "D"}},
        {".Hidden", {"Misc", ".Hidden"}},
        {"Trailing.", {"Misc", "Trailing."}},
        {"A.B.", {"Misc", "A.B."}},
        {"A..B", {"Misc", "A..B"}},
        {"A.B..C", {"Misc", "A.B..C"}},
        {".", {"Misc", "."}},
        {"..", {"Misc", ".."}},
        {"...", {"Misc", "..."}},
        {"", {"Misc", ""}},
        {"Misc.X", {"Misc", "X"}},
        {"a b.c d", {"a b", "c d"}},
        // Nesting is bounded: eight groups, the rest stays one leaf.
        {"1.2.3.4.5.6.7.8.9.10.11", {"1", "2", "3", "4", "5", "6", "7", "8", "9.10.11"}},
        {"1.2.3.4.5.6.7.8.9", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TreePath(c.name), c.path) << '"' << c.name << '"';
    }
    // A very deep name neither recurses without end nor nests without bound.
    std::string deep;
    for (int i = 0; i < 5000; ++i) {
        deep += "x.";
    }
    deep += "y";
    const std::vector<std::string> path = TreePath(deep);
    ASSERT_EQ(path.size(), kMaxTreeGroups + 1);
    EXPECT_EQ(path.back().size(), deep.size() - 2 * kMaxTreeGroups);
}

TEST(PagesParameterTree, InsertAndSortTheTree) {
    TreeNode root{"Parameters", kGroupKey, {}};
    const std::vector<std::pair<const char*, int32_t>> names = {
        {"zeta.Value", 0x10000},
        {"OpMode", 0x10001},
        {"Display.contrast", 0x10002},
        {"display.Gamma", 0x10003},
        {"Display.Brightness", 0x10004},
        {"..", 0x10005},
        {"Alpha", 0x10006},
        {"alpha", 0x10007},
        {"ALPHA.x", 0x10008},
        {"A.B.", 0x10009},
        {"Misc.Extra", 0x1000A},
    };
    for (const auto& [name, key] : names) {
        InsertTreeName(root, name, key);
    }
    // Before sorting: insertion order; groups are matched with case.
    EXPECT_EQ(Dump(root), (std::vector<std::string>{
                              "zeta",
                              "  Value #65536",
                              "Misc",
                              "  OpMode #65537",
                              "  .. #65541",
                              "  Alpha #65542",
                              "  alpha #65543",
                              "  A.B. #65545",
                              "  Extra #65546",
                              "Display",
                              "  contrast #65538",
                              "  Brightness #65540",
                              "display",
                              "  Gamma #65539",
                              "ALPHA",
                              "  x #65544",
                          }));
    SortTree(root);
    // Case ignored; equal texts keep their order ("Display" before "display",
    // "Alpha" before "alpha").
    EXPECT_EQ(Dump(root), (std::vector<std::string>{
                              "ALPHA",
                              "  x #65544",
                              "Display",
                              "  Brightness #65540",
                              "  contrast #65538",
                              "display",
                              "  Gamma #65539",
                              "Misc",
                              "  .. #65541",
                              "  A.B. #65545",
                              "  Alpha #65542",
                              "  alpha #65543",
                              "  Extra #65546",
                              "  OpMode #65537",
                              "zeta",
                              "  Value #65536",
                          }));

    const TreeNode* found = FindTreeKey(root, 0x10003);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text, "Gamma");
    EXPECT_EQ(FindTreeKey(root, 0x20000), nullptr);
    // A group key finds the root itself first.
    EXPECT_EQ(FindTreeKey(root, kGroupKey), &root);
}

TEST(PagesParameterTree, ExposedObjects) {
    for (uint32_t n : {3020u, 3021u, 3815u, 6070u, 6092u}) {
        EXPECT_TRUE(IsExposedParameter(n)) << n;
    }
    for (uint32_t n : {0u, 3022u, 3608u, 4500u, 4800u, 6071u, 0x10000u + 6070u}) {
        EXPECT_FALSE(IsExposedParameter(n)) << n;
    }
    EXPECT_TRUE(IsExposedCharLine(4800));
    EXPECT_TRUE(IsExposedCharLine(4801));
    EXPECT_FALSE(IsExposedCharLine(4802));
    EXPECT_FALSE(IsExposedCharLine(6070));
}

TEST(PagesParameterEdit, OfferedTextAndReadingTheAnswer) {
    struct Offer {
        EditMode mode;
        int digits;
        int32_t value;
        const char* text;
    };
    const Offer offers[] = {
        {EditMode::kAutomatic, 8, 255, "255"},
        {EditMode::kAutomatic, 8, -2, "-2"},
        {EditMode::kAutomatic, 8, -3, "0xFFFFFFFD"},
        {EditMode::kAutomatic, 8, INT32_MIN, "0x80000000"},
        {EditMode::kHexadecimal, 4, 255, "0x00FF"},
        {EditMode::kHexadecimal, 4, 0x12345, "0x12345"},  // never cut
        {EditMode::kHexadecimal, 0, 5, "0x5"},            // at least one digit
        {EditMode::kHexadecimal, 12, 5, "0x00000005"},    // at most eight
        {EditMode::kHexadecimal, 2, -1, "0xFFFFFFFF"},
        {EditMode::kDecimal, 8, -3, "-3"},
        {EditMode::kDecimal, 8, 255, "255"},
    };
    for (const Offer& o : offers) {
        EXPECT_EQ(EditOfferText(o.value, o.mode, o.digits), o.text)
            << static_cast<int>(o.mode) << " " << o.value;
    }

    struct Answer {
        EditMode mode;
        const char* text;
        std::optional<int32_t> value;  // nullopt: refused, nothing is written
    };
    const Answer answers[] = {
        {EditMode::kAutomatic, "0x10", 16},
        {EditMode::kAutomatic, "0X1f", 31},
        {EditMode::kAutomatic, "0xFFFFFFFD", -3},
        {EditMode::kAutomatic, "$10", std::nullopt},  // "$" is not a hex mark here
        {EditMode::kAutomatic, "10", 10},
        {EditMode::kAutomatic, " -10 ", -10},
        {EditMode::kAutomatic, "12x", std::nullopt},
        {EditMode::kAutomatic, "", std::nullopt},
        {EditMode::kAutomatic, "1-0", std::nullopt},
        {EditMode::kHexadecimal, "$10", 16},
        {EditMode::kHexadecimal, "0x10", 16},
        {EditMode::kHexadecimal, "10", 16},
        {EditMode::kHexadecimal, "1G", std::nullopt},
        {EditMode::kHexadecimal, "-1", std::nullopt},
        {EditMode::kDecimal, "0x10", std::nullopt},
        {EditMode::kDecimal, "42", 42},
        {EditMode::kDecimal, "12x", std::nullopt},
    };
    for (const Answer& a : answers) {
        EXPECT_EQ(EditParseAnswer(a.text, a.mode), a.value)
            << static_cast<int>(a.mode) << " \"" << a.text << "\"";
    }
}

TEST(PagesParameterEdit, PromptText) {
    PARM_DATA d;
    d.name = "Time.UtcDiff";
    d.minimum = -720;
    d.maximum = 720;
    EXPECT_EQ(EditPromptText(d, 3815), "Time.UtcDiff [3815]\rRange: (-720...720)");
    d.description = "UTC difference";
    d.unit = "min";
    EXPECT_EQ(EditPromptText(d, 42),
              "Time.UtcDiff [0042]\rRange: (-720...720)\rUTC difference\r[min]");
    d.description.clear();
    EXPECT_EQ(EditPromptText(d, 12345), "Time.UtcDiff [12345]\rRange: (-720...720)\r[min]");
}

TEST(PagesParameterWrite, Limits) {
    struct Case {
        int32_t value, minimum, maximum;
        int32_t written;  // WriteParameter
        int32_t edited;   // EditParameter
    };
    const Case cases[] = {
        {50, 10, 100, 50, 50},
        {100, 10, 100, 100, 100},
        {101, 10, 100, 10, 100},
        {10, 10, 100, 10, 10},
        {9, 10, 100, 9, 10},
        {INT32_MAX, 10, 100, 10, 100},
        {INT32_MIN, 10, 100, INT32_MIN, 10},
        {0, -50, -10, -50, -10},
        {-60, -50, -10, -60, -50},
        {5, 20, 10, 5, 20},  // a range upside down: no fault; an edit takes the minimum
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteValueFor(c.value, c.minimum, c.maximum), c.written)
            << c.value << " in " << c.minimum << ".." << c.maximum;
        EXPECT_EQ(LimitToRange(c.value, c.minimum, c.maximum), c.edited)
            << c.value << " in " << c.minimum << ".." << c.maximum;
    }
    for (const auto& [level, word] : {std::pair{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {-1, 1}}) {
        EXPECT_EQ(AccessLevelWord(level), word) << level;
    }
}

TEST(PagesParameterAccess, WriteParameterOverTheLink) {
    struct Case {
        const char* name;
        int userLevel;
        int32_t value;
        int32_t reply;
        int32_t sent;
        int sound;
    };
    // Parameter 3815 with range -720..720.
    const Case cases[] = {
        {"in range", 1, 60, 60, 60, SND_DIDA},
        {"above the maximum writes the minimum", 1, 721, -720, -720, SND_DIDA},
        {"below the minimum is sent, the device decides", 2, -721, -720, -721, SND_GLUCK},
        {"device keeps another value", 3, 30, 0, 30, SND_GLUCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessRig rig(c.userLevel);
        rig.link.Ack(0x50, DescriptorPayload(Desc(3815, 0, -720, 720)));
        rig.link.Ack(0x50, Long(c.reply));
        EXPECT_EQ(rig.access.WriteParameter(3815, c.value), c.reply);
        const uint16_t access = c.userLevel >= 3 ? 3 : 1;
        ASSERT_EQ(rig.link.transport.writes.size(), 2u);
        EXPECT_EQ(rig.link.transport.writes[0],
                  catalog_test::RequestFrame(0x50, 0x0001, ReadRequest(3815)));
        EXPECT_EQ(rig.link.transport.writes[1],
                  catalog_test::RequestFrame(0x50, 0x0002, WriteRequest(3815, access, c.sent)));
        EXPECT_EQ(rig.sounds, std::vector<int>{c.sound});
    }
}

TEST(PagesParameterAccess, WriteWithoutADescriptorSendsNothing) {
    AccessRig rig;
    rig.link.Refuse(0x50);
    EXPECT_EQ(rig.access.WriteParameter(3815, 60), 0);
    EXPECT_EQ(rig.link.transport.writes.size(), 1u);  // only the read
    EXPECT_EQ(rig.sounds, std::vector<int>{SND_GLUCK});

    AccessRig lost;
    lost.link.odi.SetConnected(false);
    EXPECT_EQ(lost.access.WriteParameter(3815, 60), 0);
    EXPECT_TRUE(lost.link.transport.writes.empty());
}

TEST(PagesParameterAccess, AShortDescriptorIsNoDescriptor) {
    // Six bytes of the descriptor: taken as a range it would be 0..0 and a
    // 0 would be written back.
    const Bytes cut = DescriptorPayload(Desc(3815, 60, -720, 720)).substr(0, 6);
    AccessRig write;
    write.link.Ack(0x50, cut);
    EXPECT_EQ(write.access.WriteParameter(3815, 60), 0);
    EXPECT_EQ(write.link.transport.writes.size(), 1u);  // only the read
    EXPECT_EQ(write.sounds, std::vector<int>{SND_GLUCK});
    EXPECT_TRUE(write.link.odi.Connected());

    // Editing treats it as a refusal: the dialog offers the fallback, not a
    // value from the cut record, and the typed value is not limited to 0..0.
    AccessRig edit;
    edit.answer = "45";
    edit.link.Ack(0x50, cut);
    edit.link.Ack(0x50, catalog_test::Hex("2D 00 00 00"));
    EXPECT_EQ(edit.access.EditParameter(3815, "60"), 45);
    ASSERT_EQ(edit.dialogs.size(), 1u);
    EXPECT_EQ(edit.dialogs[0].offered, "60");
    EXPECT_EQ(edit.link.RequestPayloads(),
              (std::vector<Bytes>{ReadRequest(3815), WriteRequest(3815, 1, 45)}));
}

TEST(PagesParameterAccess, ARefusedWriteOfZeroIsNotTaken) {
    // The refusal carries no value, which reads as 0: the value sent.
    AccessRig write;
    write.link.Ack(0x50, DescriptorPayload(Desc(3815, 60, -720, 720)));
    write.link.Refuse(0x50);
    EXPECT_EQ(write.access.WriteParameter(3815, 0), 0);
    EXPECT_EQ(write.link.transport.writes.size(), 2u);
    EXPECT_EQ(write.sounds, std::vector<int>{SND_GLUCK});

    AccessRig edit;
    edit.answer = "0";
    edit.link.Ack(0x50, DescriptorPayload(Desc(3815, 60, -720, 720)));
    edit.link.Refuse(0x50);
    EXPECT_EQ(edit.access.EditParameter(3815, "0"), 0);
    EXPECT_EQ(edit.link.transport.writes.size(), 2u);
    EXPECT_EQ(edit.sounds, (std::vector<int>{SND_KEY, SND_GLUCK}));
}

TEST(PagesParameterAccess, ReadAndValue) {
    AccessRig rig;
    rig.link.Ack(0x50, DescriptorPayload({6070, 2, 0, 3, "OpMode", "Operating mode", ""}));
    const PARM_DATA d = rig.access.ReadParameter(6070);
    EXPECT_EQ(d.code, 6070u);
    EXPECT_EQ(d.value, 2);
    EXPECT_EQ(d.maximum, 3);
    EXPECT_EQ(d.name, "OpMode");
    // The value comes back even when the device answered for another number.
    rig.link.Ack(0x50, DescriptorPayload(Desc(6071, -5, -9, 9)));
    EXPECT_EQ(rig.access.ParameterValue(6070), -5);
    EXPECT_EQ(rig.link.RequestPayloads(),
              (std::vector<Bytes>{ReadRequest(6070), ReadRequest(6070)}));
    EXPECT_TRUE(rig.sounds.empty());
}

TEST(PagesParameterAccess, EditParameterOverTheLink) {
    struct Case {
        const char* name;
        EditMode mode;
        int digits;
        Descriptor descriptor;             // the device's answer
        std::optional<std::string> typed;  // nullopt: cancel
        const char* fallback;
        const char* offered;
        std::optional<int32_t> written;  // nullopt: no write
        int32_t reply;
        std::vector<int> sounds;
        int32_t result;
        const char* note = "";  // what the note says; "" for none
    };
    const std::vector<Case> cases = {
        {"automatic, hexadecimal answer",
         EditMode::kAutomatic,
         8,
         Desc(3600, 255, -1, 1000),
         "0x10",
         "",
         "255",
         16,
         16,
         {SND_KEY, SND_DIDA},
         16},
        {"automatic offers small negatives in hexadecimal",
         EditMode::kAutomatic,
         8,
         Desc(3600, -3, -10, 10),
         "-4",
         "",
         "0xFFFFFFFD",
         -4,
         -4,
         {SND_KEY, SND_DIDA},
         -4},
        {"hexadecimal with four digits",
         EditMode::kHexadecimal,
         4,
         Desc(3600, 255, 0, 0xFFFF),
         "$10",
         "0",
         "0x00FF",
         16,
         16,
         {SND_KEY, SND_DIDA},
         16},
        {"decimal, text that is no number: refused, nothing written",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -5, 5),
         "12x",
         "",
         "7",
         std::nullopt,
         0,
         {SND_KEY, SND_GLUCK},
         0,
         "Not a number: enter a whole number in -5..5"},
        {"hexadecimal, not hexadecimal: refused",
         EditMode::kHexadecimal,
         4,
         Desc(3600, 255, 0, 0xFFFF),
         "0xG1",
         "0",
         "0x00FF",
         std::nullopt,
         0,
         {SND_KEY, SND_GLUCK},
         0,
         "Not a number: enter a hexadecimal number in 0x0..0xFFFF"},
        {"empty answer and no fallback: nothing written",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -1, 100),
         "",
         "",
         "7",
         std::nullopt,
         0,
         {SND_KEY, SND_GLUCK},
         0,
         "Empty, nothing sent: enter a whole number in -1..100"},
        {"empty answer writes the fallback",
         EditMode::kAutomatic,
         8,
         Desc(3600, 7, -1, 100),
         "",
         "-1",
         "7",
         -1,
         -1,
         {SND_KEY, SND_DIDA},
         -1},
        {"above the range is limited; typed value decides the sound",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -1, 100),
         "500",
         "",
         "7",
         100,
         100,
         {SND_KEY, SND_GLUCK},
         100,
         "Limited to -1..100: sent 100 instead of 500"},
        {"below the range is limited",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -1, 100),
         "-9",
         "",
         "7",
         -1,
         -1,
         {SND_KEY, SND_GLUCK},
         -1,
         "Limited to -1..100: sent -1 instead of -9"},
        {"device keeps another value",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -1, 100),
         "8",
         "",
         "7",
         8,
         7,
         {SND_KEY, SND_GLUCK},
         7},
        {"cancel",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -1, 100),
         std::nullopt,
         "",
         "7",
         std::nullopt,
         0,
         {SND_KEY, SND_GLUCK},
         0},
        {"beyond 32 bits: refused, nothing written",
         EditMode::kDecimal,
         8,
         Desc(3600, 7, -1, 100),
         "4294967356",
         "",
         "7",
         std::nullopt,
         0,
         {SND_KEY, SND_GLUCK},
         0,
         "Out of range: enter a whole number in -1..100"},
        {"hexadecimal beyond 32 bits: refused",
         EditMode::kAutomatic,
         8,
         Desc(3600, 7, -1, 100),
         "0x100000005",
         "",
         "7",
         std::nullopt,
         0,
         {SND_KEY, SND_GLUCK},
         0,
         "Out of range: enter a hexadecimal number in -0x1..0x64"},
        {"unknown number: dialog on the reply that came",
         EditMode::kDecimal,
         8,
         Desc(4321, 7, -1, 100),
         "9",
         "",
         "7",
         9,
         9,
         {SND_NEIN, SND_DIDA},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessRig rig(2);
        rig.answer = c.typed;
        rig.link.Ack(0x50, DescriptorPayload(c.descriptor));
        if (c.written) {
            rig.link.Ack(0x50, Long(c.reply));
        }
        EXPECT_EQ(rig.access.EditParameter(3600, c.fallback, c.mode, c.digits), c.result);
        ASSERT_EQ(rig.dialogs.size(), 1u);
        EXPECT_EQ(rig.dialogs[0].title, "Enter new value");
        EXPECT_EQ(rig.dialogs[0].offered, c.offered);
        EXPECT_EQ(rig.dialogs[0].prompt.rfind("Grp.Member [3600]\rRange: (", 0), 0u)
            << rig.dialogs[0].prompt;
        std::vector<Bytes> requests = {ReadRequest(3600)};
        if (c.written) {
            requests.push_back(WriteRequest(3600, 1, *c.written));
        }
        EXPECT_EQ(rig.link.RequestPayloads(), requests);
        EXPECT_EQ(rig.sounds, c.sounds);
        EXPECT_EQ(rig.notes,
                  *c.note != '\0' ? std::vector<std::string>{c.note} : std::vector<std::string>{});
        if (c.descriptor.code == 3600) {
            EXPECT_TRUE(rig.logLines.empty());
        } else {
            EXPECT_EQ(rig.logLines, std::vector<std::string>{"Parameter not found #3600"});
        }
    }
}

TEST(PagesParameterAccess, EditParameterWithoutADevice) {
    {
        // Link not open: nothing is asked, nothing is sent, no sound.
        AccessRig rig;
        rig.link.odi.SetConnected(false);
        rig.answer = "5";
        EXPECT_EQ(rig.access.EditParameter(42, "", EditMode::kDecimal), 0);
        EXPECT_TRUE(rig.dialogs.empty());
        EXPECT_TRUE(rig.link.transport.writes.empty());
        EXPECT_TRUE(rig.sounds.empty());
    }
    {
        // The descriptor read is refused: reported, and the dialog is still
        // offered. The refusal carries no range, so none is shown or
        // applied: the typed value goes out as typed and the device decides.
        AccessRig rig;
        rig.answer = "500";
        rig.link.Refuse(0x50);
        rig.link.Ack(0x50, Long(100));
        EXPECT_EQ(rig.access.EditParameter(42, "-1", EditMode::kDecimal), 100);
        ASSERT_EQ(rig.dialogs.size(), 1u);
        EXPECT_EQ(rig.dialogs[0].title, "Enter new value");
        EXPECT_EQ(rig.dialogs[0].prompt, "[0042]");
        EXPECT_EQ(rig.dialogs[0].offered, "-1");
        EXPECT_EQ(rig.link.RequestPayloads(),
                  (std::vector<Bytes>{ReadRequest(42), WriteRequest(42, 1, 500)}));
        EXPECT_EQ(rig.logLines, std::vector<std::string>{"Parameter not found #0042"});
        EXPECT_EQ(rig.sounds, (std::vector<int>{SND_NEIN, SND_GLUCK}));
    }
    {
        // Refused, and the user leaves the field empty: the fallback is written.
        AccessRig rig;
        rig.answer = "";
        rig.link.Refuse(0x50);
        rig.link.Ack(0x50, Long(-1));
        EXPECT_EQ(rig.access.EditParameter(42, "-1", EditMode::kDecimal), -1);
        EXPECT_EQ(rig.link.RequestPayloads(),
                  (std::vector<Bytes>{ReadRequest(42), WriteRequest(42, 1, -1)}));
        EXPECT_EQ(rig.sounds, (std::vector<int>{SND_NEIN, SND_DIDA}));
    }
    {
        // No answer at all: the link is lost, so there is nothing to ask.
        AccessRig rig;
        rig.answer = "5";
        EXPECT_EQ(rig.access.EditParameter(42, "", EditMode::kDecimal), 0);
        EXPECT_TRUE(rig.dialogs.empty());
        EXPECT_FALSE(rig.link.odi.Connected());
        EXPECT_EQ(rig.link.transport.writes.size(), 1u);
    }
}
