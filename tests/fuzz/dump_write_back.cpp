// Arbitrary text as a dump file to write back: the reader never crashes, a
// refused file yields no block to write, an accepted one only whole blocks on
// the card; and the whole write-back against the simulated controller sends
// no write for a refused file.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "link/Odi.h"
#include "sdcard/Dump.h"
#include "sim/SimController.h"
#include "sim/SimSdCard.h"
#include "sim/SimTransport.h"

namespace {

struct Rig {
    mzt::sim::Simulator sim{mzt::sim::Simulator::Time::kVirtual};
    mzt::link::Odi odi{&sim.Transport()};
    std::string dir;
    Rig() {
        sim.Virtual()->AdvanceMs(1000);
        odi.SetTickSource([this] { return static_cast<uint32_t>(sim.Clock().NowMs()); });
        odi.OdiInit(500);
        odi.OdiOpen(mzt::sim::kSimBridgeSerial);
        odi.SetConnected(true);
        dir = (std::filesystem::temp_directory_path() /
               ("mzt_fuzz_dump_" + std::to_string(::getpid())))
                  .string();
        std::filesystem::create_directories(dir);
    }
    ~Rig() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A small card, so that block numbers beyond it are easy to reach.
    constexpr uint32_t kCardBlocks = 0x300;
    {
        std::istringstream in(text);
        size_t blocks = 0;
        const mzt::sdcard::DumpPlan plan =
            mzt::sdcard::ReadDumpFile(in, kCardBlocks, [&](uint32_t block, std::string_view b) {
                if (block >= kCardBlocks || b.size() != 512) {
                    std::abort();
                }
                ++blocks;
                return true;
            });
        if (!plan.errors.empty() && !plan.blocks.empty()) {
            std::abort();  // a refused file has no write plan
        }
        if (plan.Ok() && plan.blocks.size() != blocks) {
            std::abort();
        }
    }

    // The whole walk, with the file type line in front so that the records
    // are looked at.
    static Rig rig;
    const std::string path = rig.dir + "/in.txt";
    std::ofstream(path, std::ios::binary) << "FileType=<QMT_SdcDump>\r\n" << text;
    rig.sim.Device().ClearLog();
    rig.odi.SetConnected(true);
    mzt::sdcard::CardJob job;
    mzt::sdcard::WriteBackOptions o;
    o.backupFolder = rig.dir;
    const mzt::sdcard::WriteBackResult w = mzt::sdcard::WriteBack(rig.odi, job, path, o);
    if (w.refused) {
        for (const mzt::sim::SimLogEntry& e : rig.sim.Device().Log()) {
            if (e.name != "SdcInfo") {
                std::abort();  // a refused file reads the card's size and nothing else
            }
        }
    }
    if (!w.backupPath.empty()) {
        std::filesystem::remove(w.backupPath);
    }
    return 0;
}
