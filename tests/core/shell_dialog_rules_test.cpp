/*
 * Tests the rules for message and input dialogs that need no window. They cover the titles and
 * icons by kind, captions that follow the loaded dictionary language, and button sets given as
 * masks and ordered right to left. They also cover the first focus, shortcut letters, key answers,
 * text preparation, scaling, font size, centring, layout, and the gate that lets only one question
 * be open at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/DialogRules.h"
#include "shell/Dictionary.h"

using namespace mzt::shell;

// Kinds 0 to 3 have fixed titles and icons. Any other kind, here 4, 9 or -1, gets the passed
// fallback title and no icon.
TEST(ShellDialogRules, KindsGiveTitleAndIcon) {
    EXPECT_EQ(MsgTitle(0, "MZT"), "Warnung");
    EXPECT_EQ(MsgTitle(1, "MZT"), "Fehler");
    EXPECT_EQ(MsgTitle(2, "MZT"), "Information");
    EXPECT_EQ(MsgTitle(3, "MZT"), "Best\xE4tigung");
    EXPECT_EQ(MsgTitle(4, "MZT"), "MZT");
    EXPECT_EQ(MsgTitle(9, "MZT"), "MZT");
    EXPECT_EQ(MsgIconOf(0), MsgIcon::kWarning);
    EXPECT_EQ(MsgIconOf(1), MsgIcon::kError);
    EXPECT_EQ(MsgIconOf(2), MsgIcon::kInformation);
    EXPECT_EQ(MsgIconOf(3), MsgIcon::kQuestion);
    EXPECT_EQ(MsgIconOf(4), MsgIcon::kNone);
    EXPECT_EQ(MsgIconOf(-1), MsgIcon::kNone);
}

// A dictionary whose folder does not exist still loads languages 1 and 0, and both give the
// expected captions and titles. The dictionary is global state, so the test installs its own for
// each case.
TEST(ShellDialogRules, CaptionsAndTitlesFollowTheLanguage) {
    struct Case {
        int language;
        std::vector<std::string> captions;  // Yes, No, Ok, Cancel
        std::vector<std::string> titles;    // kinds 0..3
    };
    const Case cases[] = {
        {1, {"Yes", "No", "Ok", "Cancel"}, {"Warning", "Error", "Information", "Confirmation"}},
        {0,
         {"Ja", "Nein", "Ok", "Abbruch"},
         {"Warnung", "Fehler", "Information", "Best\xE4tigung"}},
    };
    for (const Case& c : cases) {
        Dictionary::Setup setup;
        setup.baseFolder = "/nonexistent-mzt-folder/";
        DictInstall(Dictionary(setup));
        ASSERT_TRUE(DictLoad(c.language));
        std::vector<std::string> captions;
        for (int button : {kBtnYes, kBtnNo, kBtnOk, kBtnCancel}) {
            captions.push_back(MsgButtonCaption(button));
        }
        EXPECT_EQ(captions, c.captions);
        std::vector<std::string> titles;
        for (int kind : {0, 1, 2, 3}) {
            titles.push_back(MsgTitle(kind, "MZT"));
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(MsgTitle(4, "MZT"), "MZT");
        EXPECT_EQ(InpOkCaption(), c.captions[2]);
        EXPECT_EQ(InpCancelCaption(), c.captions[3]);
        // The shortcut letters come from the captions shown.
        const MsgShortcuts keys = MsgShortcutLetters(captions[0], captions[1]);
        EXPECT_EQ(keys.yes, captions[0][0]);
        EXPECT_EQ(keys.no, 'N');
    }
    // Puts a default Dictionary back, so later tests do not see this test's language.
    DictInstall(Dictionary());
}

TEST(ShellDialogRules, ButtonsCaptionsAnswersAndOrder) {
    struct Case {
        int button;
        const char* caption;
        int answer;
    };
    // Mask 16 is no button, so it has an empty caption and answer 0.
    for (const Case& c : {Case{kBtnYes, "Ja", 6}, Case{kBtnNo, "Nein", 7}, Case{kBtnOk, "Ok", 1},
                          Case{kBtnCancel, "Abbruch", 2}, Case{16, "", 0}}) {
        EXPECT_EQ(MsgButtonCaption(c.button), c.caption);
        EXPECT_EQ(MsgButtonAnswer(c.button), c.answer);
    }
    // The masks combine buttons: 11 is Yes, No and Cancel, 12 is Ok and Cancel, and 15 is all
    // four. They are listed from the right edge as Ok, Cancel, No, Yes.
    EXPECT_EQ(MsgButtonsRightToLeft(11), (std::vector<int>{kBtnCancel, kBtnNo, kBtnYes}));
    EXPECT_EQ(MsgButtonsRightToLeft(15), (std::vector<int>{kBtnOk, kBtnCancel, kBtnNo, kBtnYes}));
    EXPECT_EQ(MsgButtonsRightToLeft(12), (std::vector<int>{kBtnOk, kBtnCancel}));
    EXPECT_TRUE(MsgButtonsRightToLeft(0).empty());
    // The first focus never rests on a confirming button when another is there.
    EXPECT_EQ(MsgInitialFocus(11), kBtnNo);
    // With Yes and No, focus goes to No; with Ok alone, to Ok; with an empty set, to 0.
    EXPECT_EQ(MsgInitialFocus(3), kBtnNo);
    EXPECT_EQ(MsgInitialFocus(12), kBtnCancel);
    EXPECT_EQ(MsgInitialFocus(4), kBtnOk);
    EXPECT_EQ(MsgInitialFocus(0), 0);
}

TEST(ShellDialogRules, ShortcutLetters) {
    struct Case {
        const char* yes;
        const char* no;
        char y;
        char n;
    };
    // The expected letters show the rule. The first letter is upper-cased, and one leading '*' is
    // skipped, so "**Ja" gives '*'. If both captions start with the same letter, neither gets one.
    // An empty yes caption still leaves 'N' for no.
    const Case cases[] = {
        {"Ja", "Nein", 'J', 'N'}, {"*ja", "nein", 'J', 'N'}, {"**Ja", "Nein", '*', 'N'},
        {"Ja", "ja", 0, 0},       {"Nein", "Nix", 0, 0},     {"", "Nein", 0, 'N'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.yes) + "/" + c.no);
        MsgShortcuts s = MsgShortcutLetters(c.yes, c.no);
        EXPECT_EQ(s.yes, c.y);
        EXPECT_EQ(s.no, c.n);
    }
}

TEST(ShellDialogRules, MessageKeys) {
    constexpr int kNone = -1;
    struct Case {
        int buttons;
        int focused;
        DlgKey key;
        char ch;
        int answer;
    };
    // A shortcut letter in either case answers its button whatever has the focus. Escape gives
    // Cancel's answer 2 only when Cancel is in the set, even with Ok focused, and Enter or Space
    // answers the focused button. Ok alone and Ok with Cancel have no letters. Focus on 0, or on a
    // button outside the set, makes every key do nothing.
    const Case cases[] = {
        {11, kBtnNo, DlgKey::kChar, 'n', 7},
        {11, kBtnYes, DlgKey::kChar, 'N', 7},
        {11, kBtnCancel, DlgKey::kChar, 'j', 6},
        {11, kBtnNo, DlgKey::kEscape, 0, 2},
        {11, kBtnYes, DlgKey::kEnter, 0, 6},
        {11, kBtnCancel, DlgKey::kSpace, 0, 2},
        {11, kBtnNo, DlgKey::kChar, 'x', kNone},
        {11, kBtnNo, DlgKey::kOther, 0, kNone},
        // Ok alone: Escape does nothing, no shortcut letters.
        {4, kBtnOk, DlgKey::kEscape, 0, kNone},
        {4, kBtnOk, DlgKey::kEnter, 0, 1},
        {4, kBtnOk, DlgKey::kChar, 'j', kNone},
        // Yes and No: Escape does nothing either.
        {3, kBtnYes, DlgKey::kEscape, 0, kNone},
        {3, kBtnYes, DlgKey::kChar, 'n', 7},
        {12, kBtnOk, DlgKey::kEscape, 0, 2},
        {12, kBtnCancel, DlgKey::kChar, 'n', kNone},
        // No button has the focus: keys do nothing.
        {11, 0, DlgKey::kEnter, 0, kNone},
        {11, kBtnOk, DlgKey::kEnter, 0, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "buttons " << c.buttons << " focus " << c.focused
                                          << " key " << static_cast<int>(c.key) << " " << c.ch);
        std::optional<int> a = MsgKeyAnswer(c.buttons, c.focused, c.key, c.ch);
        // A missing answer is turned into -1 so it can be compared with kNone.
        EXPECT_EQ(a.value_or(kNone), c.answer);
    }
    // In the input dialog, Enter confirms and Escape cancels, and other keys such as Space do
    // nothing.
    EXPECT_EQ(InpKeyActionOf(DlgKey::kEnter), InpKeyAction::kConfirm);
    EXPECT_EQ(InpKeyActionOf(DlgKey::kEscape), InpKeyAction::kCancel);
    EXPECT_EQ(InpKeyActionOf(DlgKey::kSpace), InpKeyAction::kNone);
}

TEST(ShellDialogRules, OneLineMessagesGetTwoEmptyLines) {
    // Text without a '\r' gets two appended, text that has one is left as it is, and empty text
    // becomes "\r\r".
    EXPECT_EQ(MsgPrepareText("Format?"), "Format?\r\r");
    EXPECT_EQ(MsgPrepareText("One\rTwo"), "One\rTwo");
    EXPECT_EQ(MsgPrepareText(""), "\r\r");
}

TEST(ShellDialogRules, ScaleAndFontFollowTheMainWindow) {
    // The ratio is 0.7 times the main width over the screen width, 0.7 * 400 / 800 = 0.35. The
    // dialog is the screen size times the ratio, so 800 * 0.35 = 280 and 600 * 0.35 = 210.
    DlgScale small = DlgScaleFor({400, 300}, {800, 600});
    EXPECT_DOUBLE_EQ(small.ratio, 0.35);
    EXPECT_EQ(small.width, 280);
    EXPECT_EQ(small.height, 210);
    EXPECT_EQ(small.fontPoints, 8);  // 5 from the formula, raised to 8

    DlgScale twice = DlgScaleFor({800, 600}, {800, 600});
    EXPECT_EQ(twice.width, 560);
    EXPECT_EQ(twice.height, 420);
    EXPECT_EQ(twice.fontPoints, 25);  // (700 - 400) * 50 / 880 + 8 = 25.04

    DlgScale big = DlgScaleFor({1920, 1080}, {1920, 1080});
    EXPECT_EQ(big.width, 1344);
    EXPECT_EQ(big.height, 756);
    EXPECT_EQ(big.fontPoints, 30);

    // Fractions are dropped: 0.7 * 500 / 1000 * 801 = 280.35.
    EXPECT_EQ(DlgScaleFor({400, 300}, {801, 599}).width, 280);

    // DlgFontPoints computes (w - 400) * 50 / 880 + 8, drops the fraction and clamps the result to
    // 8 to 30. For example, 576 gives 176 * 50 / 880 + 8 = 18, and 1280 gives 58, which is cut to
    // 30.
    EXPECT_EQ(DlgFontPoints(400), 8);
    EXPECT_EQ(DlgFontPoints(576), 18);
    EXPECT_EQ(DlgFontPoints(593), 18);  // 18.96
    EXPECT_EQ(DlgFontPoints(1280), 30);
    EXPECT_EQ(DlgFontPoints(0), 8);

    EXPECT_EQ(DlgScaleFor({0, 0}, {0, 0}).width, 0);
}

TEST(ShellDialogRules, CentredOverTheMainWindowWithinTheScreen) {
    int x = 0, y = 0;
    // The dialog is centred over the main rectangle: x = 100 + (800 - 560) / 2 = 220 and y = 100 +
    // (600 - 420) / 2 = 190. The results are clamped between 0 and the screen size, as the far-off
    // cases show.
    DlgCentre({100, 100, 800, 600}, {560, 420}, {1920, 1080}, x, y);
    EXPECT_EQ(x, 220);
    EXPECT_EQ(y, 190);
    DlgCentre({-600, -500, 400, 300}, {560, 420}, {1920, 1080}, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    DlgCentre({3000, 2000, 400, 300}, {100, 100}, {1920, 1080}, x, y);
    EXPECT_EQ(x, 1920);
    EXPECT_EQ(y, 1080);
}

TEST(ShellDialogRules, MessageLayout) {
    DlgScale s = DlgScaleFor({800, 600}, {800, 600});  // 560 x 420, ratio 0.7
    // Kind 3 with Yes, No and Cancel and a short text: H is raised to 150.
    MsgLayout l = MsgLayoutFor(s, 600, true, 11, 70);
    EXPECT_EQ(l.text, (DlgRect{56, 8, 496, 70}));
    EXPECT_EQ(l.heightForCentre, 150);
    EXPECT_EQ(l.buttonHeight, 42);  // 20 % of 150 is 30, at least 0.7 * 25 + 25
    EXPECT_EQ(l.buttonWidth, 140);  // 25 % for three buttons
    EXPECT_EQ(l.gap, 7);
    // The text ends at 8 + 70 = 78, and the client height adds the space below it and the button
    // height.
    EXPECT_EQ(l.clientHeight, 78 + 22 + 42);
    ASSERT_EQ(l.buttons.size(), 3u);
    EXPECT_EQ(l.buttons[0], std::make_pair(kBtnCancel, DlgRect{413, 93, 140, 42}));
    EXPECT_EQ(l.buttons[1], std::make_pair(kBtnNo, DlgRect{266, 93, 140, 42}));
    EXPECT_EQ(l.buttons[2], std::make_pair(kBtnYes, DlgRect{119, 93, 140, 42}));

    // Kind 4: no icon, the text starts 8 pixels from the left.
    MsgLayout other = MsgLayoutFor(s, 600, false, 4, 140);
    EXPECT_EQ(other.text, (DlgRect{8, 8, 544, 140}));
    EXPECT_EQ(other.heightForCentre, 200);
    EXPECT_EQ(other.buttonHeight, 42);
    EXPECT_EQ(other.buttonWidth, 196);  // 35 % for one button
    ASSERT_EQ(other.buttons.size(), 1u);
    EXPECT_EQ(other.buttons[0].second.Right(), 560 - 10);
    EXPECT_EQ(other.buttons[0].second.y, 148 + 20);
    EXPECT_EQ(other.clientHeight, 148 + 30 + 42);

    // A very long text: H stops at the screen height; button height 20 % of it.
    MsgLayout tall = MsgLayoutFor(s, 600, true, 12, 700);
    EXPECT_EQ(tall.heightForCentre, 600);
    EXPECT_EQ(tall.buttonHeight, 120);
    EXPECT_EQ(tall.buttonWidth, 168);  // 30 % for two
    EXPECT_EQ(tall.gap, 30);
    EXPECT_EQ(tall.buttons[0].first, kBtnOk);
    EXPECT_EQ(tall.buttons[0].second.x, 560 - 30 - 168);
    EXPECT_EQ(tall.buttons[1].second.x, 560 - 30 - 168 - 30 - 168);

    EXPECT_EQ(MsgLayoutFor(s, 600, true, 15, 70).buttonWidth, 112);  // 20 % for four
}

TEST(ShellDialogRules, InputLayout) {
    DlgScale s = DlgScaleFor({400, 300}, {800, 600});  // 280 x 210, ratio 0.35
    // The rows are 10 pixels apart. The prompt is at 10 with height 20, the field at 10 + 20 + 10
    // = 40 with height 24, and the buttons at 40 + 24 + 10 = 74 with height 31. The client height
    // is 74 + 31 + 10 = 115.
    InpLayout l = InpLayoutFor(s, 20, 24);
    EXPECT_EQ(l.prompt, (DlgRect{21, 10, 238, 20}));
    EXPECT_EQ(l.field, (DlgRect{21, 40, 238, 24}));
    EXPECT_EQ(l.cancel, (DlgRect{98, 74, 70, 31}));
    EXPECT_EQ(l.ok, (DlgRect{196, 74, 70, 31}));
    EXPECT_EQ(l.clientHeight, 115);

    // Low dialogs keep the minimum button height ratio * 15 + 15.
    DlgScale flat{1.0, 400, 60, 8};
    EXPECT_EQ(InpLayoutFor(flat, 10, 10).ok.height, 30);
}

TEST(ShellDialogRules, OneQuestionAtATime) {
    // TryEnter succeeds only while no question is open. Leave with none open keeps the count at 0.
    // After BeginShutdown, Leave still closes the open question, but TryEnter is refused.
    DialogGate gate;
    EXPECT_EQ(gate.OpenCount(), 0);
    ASSERT_TRUE(gate.TryEnter());
    EXPECT_EQ(gate.OpenCount(), 1);
    EXPECT_FALSE(gate.TryEnter());
    EXPECT_EQ(gate.OpenCount(), 1);
    gate.Leave();
    EXPECT_EQ(gate.OpenCount(), 0);
    gate.Leave();
    EXPECT_EQ(gate.OpenCount(), 0);
    ASSERT_TRUE(gate.TryEnter());
    gate.BeginShutdown();
    gate.Leave();
    EXPECT_FALSE(gate.TryEnter());
    EXPECT_TRUE(gate.ShuttingDown());
}
