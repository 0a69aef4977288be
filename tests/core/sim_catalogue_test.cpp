// Every command of the device catalogue has a handler in the simulator and
// answers through the engine without breaking the link.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

struct CatalogueEntry {
    uint8_t cmd;
    uint16_t sub;
};

constexpr CatalogueEntry kCatalogue[] = {
    // system and control
    {0x00, 0x0000},
    {0x06, 0x0000},
    {0x06, 0x0002},
    {0x06, 0x0005},
    {0x06, 0x0006},
    {0x0A, 0x0002},
    {0x0A, 0x0003},
    {0x0A, 0x0005},
    {0x0A, 0x0006},
    {0x0F, 0x0000},
    {0x0F, 0x00D7},
    {0x44, 0x0004},
    {0xC0, 0x0003},
    {0xC0, 0x0024},
    {0xC0, 0x0025},
    {0xC0, 0x003B},
    {0xC0, 0x003E},
    {0xC0, 0x0045},
    {0xC0, 0x0046},
    {0xC0, 0x0048},
    {0xC0, 0x005A},
    {0xC0, 0x005C},
    {0xC0, 0x00A3},
    {0xC0, 0x00C0},
    {0xC0, 0x00C1},
    {0xC0, 0x00E3},
    {0xC0, 0x00E4},
    {0xC0, 0x00E6},
    // parameters, lines, errors, events
    {0x50, 0x0000},
    {0x50, 0x0001},
    {0x50, 0x0002},
    {0x50, 0x0004},
    {0x51, 0x0000},
    {0x51, 0x0001},
    {0x51, 0x0002},
    {0x51, 0x0003},
    {0x51, 0x0004},
    {0x52, 0x0000},
    {0x52, 0x0001},
    {0x52, 0x0003},
    {0x52, 0x0004},
    {0x53, 0x0002},
    {0x53, 0x0004},
    // SD card
    {0x07, 0x000A},
    {0x07, 0x000B},
    {0x07, 0x000F},
    {0x07, 0x0010},
    {0x07, 0x0011},
    {0x07, 0x0015},
    {0x07, 0x0016},
    {0x07, 0x001B},
    {0x07, 0x001F},
    {0x07, 0x0025},
    {0x07, 0x002B},
    {0x07, 0x0040},
    {0x07, 0x0041},
    {0x07, 0x0042},
    {0x07, 0x0043},
    {0x07, 0x0060},
    {0x07, 0x0061},
    // communication sub-module, clock, display
    {0x09, 0x0001},
    {0x09, 0x0002},
    {0x09, 0x0004},
    {0x09, 0x0008},
    {0x09, 0x000B},
    {0x09, 0x000C},
    {0x09, 0x0014},
    {0x09, 0x0015},
    {0x09, 0x0016},
    {0x09, 0x001A},
    {0x09, 0x001B},
    {0x09, 0x001D},
    {0x09, 0x0020},
    {0x09, 0x0012},
    {0x09, 0x0017},
    {0x09, 0x0080},
    {0x09, 0x0082},
    // integrators, limitators, multiplexer
    {0x11, 0x0000},
    {0x11, 0x0001},
    {0x11, 0x0002},
    {0x11, 0x0003},
    {0x11, 0x0004},
    {0x11, 0x0006},
    {0x11, 0x0007},
    {0x12, 0x0000},
    {0x12, 0x0001},
    {0x14, 0x0000},
    {0x14, 0x0001},
};

class SimCatalogueTest : public SimLinkFixture {};

TEST_F(SimCatalogueTest, EveryCommandIsAnsweredAndNothingElse) {
    std::set<std::pair<uint8_t, uint16_t>> catalogue;
    for (const CatalogueEntry& c : kCatalogue) {
        catalogue.insert({c.cmd, c.sub});
    }
    for (const SimCommand& c : Device().Commands().All()) {
        EXPECT_TRUE(catalogue.count({c.cmd, c.sub}) == 1) << "not in the catalogue: " << c.name;
    }
    for (const CatalogueEntry& c : kCatalogue) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.cmd} << "/" << c.sub);
        const SimCommand* command = Device().Commands().Find(c.cmd, c.sub);
        ASSERT_NE(command, nullptr);
        // A request of the minimum length, all zeros: acknowledged or refused,
        // never a broken link.
        odi.SetConnected(true);
        odi.OdiSetHeaderTries(10);  // factory default and format take their time
        Tx(c.cmd, c.sub, Bytes(command->minRequest, '\0'));
        EXPECT_TRUE(Result() == link::kOdiOk || Result() == link::kOdiRefused) << Result();
        ASSERT_NE(Device().LastLogged(c.cmd, c.sub), nullptr);
        EXPECT_EQ(Device().LastLogged(c.cmd, c.sub)->name, command->name);
        // Let a restart (reset, factory default) finish.
        Clock().AdvanceMs(1000);
    }
}

}  // namespace
}  // namespace mzt::sim::testing
