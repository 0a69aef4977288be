// The fieldbus page: names and decodings as tables, the identity record from
// bytes, and the page over the simulated controller (fields read once and
// again after an edit, the enable lamp, the message state).
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "common/Sound.h"
#include "link/CommandsSystem.h"
#include "pages/FieldbusPage.h"
#include "shell/PageTable.h"
#include "sim/SimParameters.h"

#include "shell_rig.h"

#undef slots
#include "sim/SimCards.h"

using namespace mzt;

TEST(PagesFieldbus, NamesAndDecodings) {
    const struct {
        uint32_t type;
        const char* name;
    } modules[] = {{5, "Profibus DP"}, {69, "ModBus RTU"},  {128, "ModBus TCP"},
                   {132, "ProfiNET"},  {0, "(other/none)"}, {70, "(other/none)"}};
    // Types without a name fall back to "(other/none)", including 0 and 70, which sits right
    // beside the named 69.
    for (const auto& m : modules) {
        EXPECT_EQ(pages::FbusModuleName(m.type), m.name) << m.type;
    }
    // The state number is shown as three binary digits before its name, so 4 is "100".
    EXPECT_EQ(pages::FbusModuleStateName(0), "000 - SETUP");
    EXPECT_EQ(pages::FbusModuleStateName(4), "100 - PROCESS_ACTIVE");
    EXPECT_EQ(pages::FbusModuleStateName(7), "111 - EXCEPTION");

    const struct {
        uint32_t s;
        const char* text;
    } coms[] = {{0x11, "19200o1"}, {15, "9600n1"}, {35, "115200n1"}, {0, "1200e1"},
                {0x1E, "76800n2"}, {0x24, "e1"},   {0x3E, "n2"},     {0x10F, "9600n1"}};
    // 0x10F shows the same as 0x0F (15), so the bits above the low byte change nothing here. 0x24
    // and 0x3E give only the parity and stop part, with no rate.
    for (const auto& c : coms) {
        EXPECT_EQ(pages::FbusComText(c.s), c.text) << c.s;
    }

    // The explicit length keeps a zero byte that a C string would end at. The count is written as
    // three digits, and each byte as two upper-case hex digits.
    EXPECT_EQ(pages::FbusDiagText(link::Bytes("\x12\x00", 2)), "DIAG:(002) 12 00");
    EXPECT_EQ(pages::FbusDiagText(link::Bytes("\xAB\x01\xFF", 3)), "DIAG:(003) AB 01 FF");

    // In these cases the message counts as empty when bit 0x40 of its byte is clear (0x00, 0xBF),
    // and then both colours are grey whatever the command byte holds. Otherwise the command byte
    // picks the text: 0x00 gives a response, 0x7F a command, and 0x80 or 0xC0 an error.
    const struct {
        uint8_t message, command;
        uint32_t messageColour, commandColour;
        const char* text;
    } messages[] = {
        {0x00, 0xC0, 0x808080, 0x808080, "(Empty)"},
        {0xBF, 0x00, 0x808080, 0x808080, "(Empty)"},
        {0x40, 0x00, 0x00FF00, 0x00FF00, "(Response)"},
        {0x40, 0x7F, 0x00FF00, 0x00FFFF, "(Command)"},
        {0xC0, 0x80, 0x00FF00, 0x0000FF, "(Error)"},
        {0x40, 0xC0, 0x00FF00, 0x0000FF, "(Error)"},
    };
    for (const auto& m : messages) {
        const pages::FbusMessage got = pages::FbusMessageOf(m.message, m.command);
        EXPECT_EQ(got.message, m.messageColour) << int(m.message);
        EXPECT_EQ(got.command, m.commandColour) << int(m.command);
        EXPECT_EQ(got.text, m.text);
    }
    // In these cases the panel follows the low four bits: 3 is red with or without 0x10, 2 is
    // orange and 1 is green.
    EXPECT_EQ(pages::FbusModulePanelColour(0x03), shell::kRgbRed);
    EXPECT_EQ(pages::FbusModulePanelColour(0x13), shell::kRgbRed);
    EXPECT_EQ(pages::FbusModulePanelColour(0x12), shell::kRgbOrange);
    EXPECT_EQ(pages::FbusModulePanelColour(0x11), shell::kRgbGreen);
}

TEST(PagesFieldbus, DataMapAndIdentityRecord) {
    const std::vector<pages::FbusMapRow> rows = pages::FbusMapRows();
    // Rows are numbered from 1, and the offsets start again at 0x00 where the read rows begin, at
    // row 23.
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(rows[0], (pages::FbusMapRow{"1", "0x00", "WR", "SI32", "APL_RDV7710_FreqA", "Hz"}));
    EXPECT_EQ(rows[7], (pages::FbusMapRow{"8", "0x1A", "WR", "UI16", "APL_QuadDirection", ""}));
    EXPECT_EQ(rows[22],
              (pages::FbusMapRow{"23", "0x00", "RD", "UI32", "PARAM_RDV7710_MinSpeedQuad", "rpm"}));
    EXPECT_EQ(rows[26], (pages::FbusMapRow{"27", "0x10", "RD", "SI32", "GW4", ""}));
    EXPECT_EQ(pages::FbusMapColumns()[4].width, 378);

    // The five bytes are an enable byte, then the flags low byte first (0x34 0x12 gives 0x1234),
    // then the module type, where 0x84 gives 132.
    const link::Decoded<link::FBUS_IDENTITY> d =
        link::Decode<link::FBUS_IDENTITY>(link::Bytes("\x00\x34\x12\x84\x00", 5));
    ASSERT_TRUE(d.whole);
    EXPECT_FALSE(d.value.enabled);
    EXPECT_EQ(d.value.flags, 0x1234u);
    EXPECT_EQ(d.value.moduleType, 132u);
}

class PagesFieldbusSim : public ::testing::Test {
  protected:
    PagesFieldbusSim() {
        pages::FieldbusServices services;
        // Each prompt gets the next queued answer; with the queue empty the service returns false
        // and leaves the text untouched.
        services.input = [this](const std::string&, const std::string&, std::string& text) {
            if (answers.empty()) {
                return false;
            }
            text = answers.front();
            answers.pop_front();
            return true;
        };
        // The page is built in the constructor body, after the services are complete, which is why
        // it is held in a unique_ptr; its hooks are set before Start.
        page = std::make_unique<pages::FieldbusPage>(*rig.shell, services);
        rig.shell->SetPageHooks(shell::kPageFBus, page->Hooks());
        rig.shell->Start();
        EXPECT_TRUE(rig.TickUntilConnected(3));
    }
    const pages::FieldbusView& View() const { return page->View(); }

    shelltest::ShellRig rig{0, true};
    std::unique_ptr<pages::FieldbusPage> page;
    std::deque<std::string> answers;
};

TEST_F(PagesFieldbusSim, EnterAndRefreshShowTheModule) {
    // Parameter 5110 is set before the page reads anything, so the com field later shows 35.
    rig.device.Parameters().Find(5110)->value = 35;
    page->Enter();
    // Enter fills the identity: 0045 is 69 in hexadecimal, the type the name table calls ModBus
    // RTU. The parameter fields stay empty until the first Refresh.
    EXPECT_EQ(View().id, "0045(0003)");
    EXPECT_EQ(View().typeName, "ModBus RTU");
    EXPECT_TRUE(View().clientId.empty());
    page->Refresh();
    // Refresh reads the diagnosis bytes, the lamp and the module state. State 4 gives a green
    // panel, and com parameter 35 decodes as in the table test.
    EXPECT_EQ(View().diag, "DIAG:(002) 11 00");
    EXPECT_EQ(View().enableLamp, shell::kRgbGreen);
    EXPECT_EQ(View().moduleState, 4);
    EXPECT_EQ(View().modulePanel, shell::kRgbGreen);
    EXPECT_EQ(View().clientId, "1");
    EXPECT_EQ(View().comPrm, "35");
    EXPECT_EQ(View().comPrmText, "115200n1");
    EXPECT_EQ(View().inputMask, "15");
    EXPECT_EQ(View().message.message, shell::kRgbGreen);
    EXPECT_FALSE(View().message.text.empty());

    // The fields are read once: a second refresh asks no parameter.
    const size_t reads = rig.Logged(0x50, 0x0001);
    page->Refresh();
    EXPECT_EQ(rig.Logged(0x50, 0x0001), reads);
    EXPECT_EQ(rig.Logged(0x50, 0x0002), 0u);  // and nothing is written
}

TEST_F(PagesFieldbusSim, EditedFieldIsReadAgainAndTheLampTogglesTheModule) {
    page->Enter();
    page->Refresh();
    answers = {"17"};
    // Clicking a field takes an answer, writes it to the field's parameter (5100 for the client
    // id) and empties the field so the next Refresh reads it again.
    page->FieldClicked(pages::FbusField::kClientId);
    EXPECT_EQ(rig.device.Parameters().Value(5100), 17);
    EXPECT_TRUE(View().clientId.empty());
    page->Refresh();
    EXPECT_EQ(View().clientId, "17");

    // The lamp click flips the card's enable flag and plays the key sound. A disabled module then
    // shows a red lamp and an empty message in grey.
    page->EnableClicked();
    EXPECT_FALSE(rig.device.Cards().fieldbusEnabled);
    EXPECT_EQ(rig.LastSound(), common::SND_KEY);
    page->Refresh();
    EXPECT_EQ(View().enableLamp, shell::kRgbRed);
    EXPECT_EQ(View().message.text, "(Empty)");
    EXPECT_EQ(View().message.command, 0x808080u);
    page->EnableClicked();
    EXPECT_TRUE(rig.device.Cards().fieldbusEnabled);

    // A short parameter answer leaves the field empty, never "0".
    answers = {"3"};
    page->FieldClicked(pages::FbusField::kInputMask);
    // The cut comes after the click, so the write is answered in full and only the re-read in the
    // next Refresh comes back short.
    rig.wire.Faults().CutShort(0x50, 0x0001);
    page->Refresh();
    EXPECT_TRUE(View().inputMask.empty());
}
