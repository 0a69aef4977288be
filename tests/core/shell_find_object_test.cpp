// Find object over the link, against the simulated controller: the number
// typed goes to ParmRead, CharRead and ErroRead as it is, the device decides
// whether it is a position or a code, and the page is shown the position of
// the record the device answered with.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Sound.h"
#include "shell/Log.h"
#include "tests/core/sim_fixture.h"

namespace mzt::sim::testing {
namespace {

class ShellFindObjectSimTest : public SimLinkFixture {
  protected:
    // Runs Find object for `text`; returns the key shown (nullopt when none)
    // and the sound.
    std::optional<uint32_t> Find(const std::string& text, int* sound = nullptr) {
        shell::FindObjectLookups lookups = shell::DeviceFindLookups(odi);
        std::optional<uint32_t> shown;
        lookups.show = [&shown](uint32_t key) {
            shown = key;
            return true;
        };
        const int s = shell::FindObject(true, text, lookups);
        if (sound != nullptr) {
            *sound = s;
        }
        return shown;
    }
    // The selectors the device was asked with, in order, as command:selector.
    std::vector<std::string> Asked(size_t since) {
        std::vector<std::string> out;
        const auto& log = sim.Device().Log();
        for (size_t i = since; i < log.size(); ++i) {
            out.push_back(std::to_string(log[i].cmd) + ":" + std::to_string(log[i].Value("index")));
        }
        return out;
    }
};

TEST_F(ShellFindObjectSimTest, TheDeviceDecidesWhetherANumberIsAPositionOrACode) {
    struct Case {
        const char* text;
        std::optional<uint32_t> key;
        std::vector<std::string> asked;  // 80 = ParmRead, 81 = CharRead, 82 = ErroRead
    };
    const std::vector<Case> cases = {
        // Parameter 3815 sits at position 41: its code finds it, and so does
        // 41, which the device takes as a position (it has that many).
        {"3815", shell::kFindKeyParameter + 41, {"80:3815"}},
        {"41", shell::kFindKeyParameter + 41, {"80:41"}},
        // Not a parameter: characteristic line 4808 at position 8.
        {"4808", shell::kFindKeyCharLine + 8, {"80:4808", "81:4808"}},
        // Neither: error 2002 at position 1.
        {"2002", shell::kFindKeyError + 1, {"80:2002", "81:2002", "82:2002"}},
        {"9999", std::nullopt, {"80:9999", "81:9999", "82:9999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = Device().Log().size();
        int sound = -1;
        EXPECT_EQ(Find(c.text, &sound), c.key);
        EXPECT_EQ(sound, c.key ? common::SND_DIDA : common::SND_GLUCK);
        EXPECT_EQ(Asked(before), c.asked);
        // Refusals of the objects the device does not know keep the link.
        EXPECT_TRUE(odi.Connected());
    }
}

}  // namespace
}  // namespace mzt::sim::testing
