/*
 * Tests the device list that the shell builds from the attached bridges, and the two lookups that
 * work on its items. Each table case feeds the bridges, the item text to keep, the serial of the
 * open device and the preferred serial into DeviceListBuild. The expected list is always the
 * not-found placeholder at item 0 followed by the case's items, plus the index of the chosen item.
 * Further tests map the chosen index to a selected item and an open position, take the serial back
 * out of an item's text, and turn an open position into an item and its serial.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/DeviceList.h"

namespace mzt::shell {
namespace {

// The placeholder is passed as DeviceListBuild's last argument, so it is both the expected item 0
// and, as the kept text, the value that counts as no kept entry.
constexpr const char* kNotFound = "- not found -";

// One table row; chosen is an index into the whole list including item 0, and -1 means nothing is
// chosen.
struct BuildCase {
    const char* name;
    std::vector<BridgeDevice> bridges;
    std::string keep;
    std::string openSerial;
    std::string preferred;
    std::vector<std::string> items;  // without item 0
    int chosen;
};

TEST(ShellDeviceListBuild, ListsSortsDeduplicatesAndChooses) {
    // The bridges are given out of serial order, so the expected items show that the build sorts
    // them.
    const std::vector<BridgeDevice> two = {
        {"Kestrane Controller", "FT00000B"},
        {"Kestrane Controller", "FT00000A"},
    };
    // The expected items show the forms used: a controller as "name USB:[serial]", a network port
    // as "name [serial]", and an open device missing from the bridges as "[serial]". Names that do
    // not contain the controller name, ignoring case, are left out. When no preferred serial
    // matches, the last controller is chosen.
    const std::vector<BuildCase> cases = {
        {"nothing attached", {}, "", "", "00000000", {}, -1},
        {"foreign bridge never listed, even when preferred",
         {{"USB Serial Converter", "FT123456"}},
         "",
         "",
         "FT123456",
         {},
         -1},
        {"filter ignores case",
         {{"KESTRANE controller X", "S1"}, {"Kestrane Contr.", "S2"}},
         "",
         "",
         "",
         {"KESTRANE controller X USB:[S1]"},
         1},
        {"preferred device chosen",
         two,
         "",
         "",
         "ft00000a",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]"},
         1},
        {"no preferred match: last controller",
         two,
         "",
         "",
         "00000000",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]"},
         2},
        {"duplicate serials (case ignored): the later goes",
         {{"Kestrane Controller 2", "ab12cd34"}, {"Kestrane Controller 1", "AB12CD34"}},
         "",
         "",
         "",
         {"Kestrane Controller 2 USB:[ab12cd34]"},
         1},
        {"sorted ignoring case",
         {{"kestrane controller b", "2"},
          {"Kestrane Controller A", "1"},
          {"KESTRANE CONTROLLER c", "3"}},
         "",
         "",
         "2",
         {"Kestrane Controller A USB:[1]", "kestrane controller b USB:[2]",
          "KESTRANE CONTROLLER c USB:[3]"},
         2},
        {"kept entry of a device gone stays and is chosen",
         two,
         "Kestrane Controller USB:[FT0000ZZ]",
         "",
         "FT00000A",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]",
          "Kestrane Controller USB:[FT0000ZZ]"},
         3},
        {"kept entry of an attached device is a duplicate but still chosen",
         two,
         "kestrane controller usb:[ft00000b]",
         "",
         "FT00000A",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]"},
         2},
        {"kept not-found item counts as no entry",
         two,
         kNotFound,
         "",
         "FT00000A",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]"},
         1},
        {"open device that is no longer listed",
         two,
         "",
         "FT0000OP",
         "FT0000OP",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]", "[FT0000OP]"},
         2},
        {"open device that is listed appears once",
         two,
         "",
         "ft00000b",
         "",
         {"Kestrane Controller USB:[FT00000A]", "Kestrane Controller USB:[FT00000B]"},
         2},
        {"serial numbers of any length",
         {{"Kestrane Controller", "A1"}, {"Kestrane Controller", "A1B2C3D4E5F6"}},
         "",
         "",
         "a1",
         // "]" sorts after the letters and digits; the preferred serial must
         // match whole, not as the start of a longer one.
         {"Kestrane Controller USB:[A1B2C3D4E5F6]", "Kestrane Controller USB:[A1]"},
         2},
        {"long preferred serial compared whole",
         {{"Kestrane Controller", "A1"}, {"Kestrane Controller", "A1B2C3D4E5F6"}},
         "",
         "",
         "A1B2C3D4E5F6",
         {"Kestrane Controller USB:[A1B2C3D4E5F6]", "Kestrane Controller USB:[A1]"},
         1},
        {"network port listed without USB and chosen as the only controller",
         {{"127.0.0.1:4001 (remote)", "tls://127.0.0.1:4001"}, {"USB Serial Converter", "FT1"}},
         "",
         "",
         "00000000",
         {"127.0.0.1:4001 (remote) [tls://127.0.0.1:4001]"},
         1},
        {"network port preferred by its port text over a USB controller",
         {{"Kestrane Controller", "FT00000A"},
          {"127.0.0.1:2217 (remote)", "rfc2217://127.0.0.1:2217"}},
         "",
         "",
         "RFC2217://127.0.0.1:2217",
         {"127.0.0.1:2217 (remote) [rfc2217://127.0.0.1:2217]",
          "Kestrane Controller USB:[FT00000A]"},
         1},
        {"open network port kept while the list is rebuilt",
         {},
         "",
         "tcp://ctl.example:4001",
         "",
         {"[tcp://ctl.example:4001]"},
         1},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // DeviceListBuild takes the bridges, the kept item text, the open serial, the preferred
        // serial and the placeholder text, in that order.
        DeviceListResult r =
            DeviceListBuild(c.bridges, c.keep, c.openSerial, c.preferred, kNotFound);
        // Item 0 is prepended here once, so every case also checks that the placeholder leads the
        // list.
        std::vector<std::string> expected = {kNotFound};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(r.items, expected);
        EXPECT_EQ(r.chosen, c.chosen);
    }
}

TEST(ShellDeviceListBuild, NoChoiceSelectsItemZeroAndOpensNothing) {
    // With nothing chosen, SelectedItem falls back to item 0 and OpenPosition is -1. A controller
    // chosen as item 1 is open position 0, the item minus one.
    DeviceListResult none = DeviceListBuild({}, "", "", "", kNotFound);
    EXPECT_EQ(none.SelectedItem(), 0);
    EXPECT_EQ(none.OpenPosition(), -1);
    DeviceListResult one = DeviceListBuild({{"Kestrane Controller", "S1"}}, "", "", "", kNotFound);
    EXPECT_EQ(one.SelectedItem(), 1);
    EXPECT_EQ(one.OpenPosition(), 0);
}

TEST(ShellDeviceListSerial, IsTheTextInTheLastBrackets) {
    // The cases show the rule. The item must end in ']'. The serial is the text back to the '['
    // that matches that bracket, counting nested pairs, so "[::1]" inside a network serial stays
    // whole. A pair earlier in the text, an unclosed '[' or a stray ']' before the last pair does
    // not count.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Kestrane Controller USB:[12345678]", "12345678"},
        {"Kestrane Controller [B] USB:[77]", "77"},
        {"[FT0000OP]", "FT0000OP"},
        {"Kestrane Controller USB:[]", ""},
        {"- not found -", ""},
        {"broken [1234", ""},
        {"x [a] broken [1234", ""},
        {"[::1]:2217 (remote) [rfc2217://[::1]:2217]", "rfc2217://[::1]:2217"},
        {"unpaired ] [tcp://h:1]", "tcp://h:1"},
    };
    for (const auto& [item, serial] : cases) {
        EXPECT_EQ(SerialOfItem(item), serial) << item;
    }
}

TEST(ShellDeviceListOpen, PositionToItemAndSerial) {
    // Positions count from item 1, since item 0 is the placeholder.
    const std::vector<std::string> items = {kNotFound, "Kestrane Controller USB:[A1]",
                                            "Kestrane Controller USB:[B2C3D4E5F6]"};
    struct Case {
        int position;
        int item;
        const char* serial;
    };
    // Position p gives item p + 1 with its serial. A position of -1 or below, or one past the last
    // item (2 here), gives item 0 and an empty serial.
    const std::vector<Case> cases = {
        {-1, 0, ""}, {0, 1, "A1"}, {1, 2, "B2C3D4E5F6"}, {2, 0, ""}, {-7, 0, ""},
    };
    for (const Case& c : cases) {
        OpenTarget t = DeviceOpenTarget(items, c.position);
        EXPECT_EQ(t.item, c.item) << c.position;
        EXPECT_EQ(t.serial, c.serial) << c.position;
    }
}

}  // namespace
}  // namespace mzt::shell
