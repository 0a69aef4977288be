// mzt-cli run in-process against a test's own simulated controller, with a
// folder of the test's own as the working folder, so that the test can look
// into the device and the files a command writes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/CliCommands.h"
#include "link/Transport.h"
#include "sim/SimTransport.h"
#include "tests/support/TempDir.h"

namespace mzt::test {

// Hands mzt-cli a transport that stays the test's.
class BorrowedTransport : public link::Transport {
  public:
    explicit BorrowedTransport(link::Transport& t) : t_(t) {}
    std::vector<link::BridgeInfo> List() override { return t_.List(); }
    int Open(const std::string& serial, uint32_t r, uint32_t w) override {
        return t_.Open(serial, r, w);
    }
    void Close() override { t_.Close(); }
    bool IsOpen() const override { return t_.IsOpen(); }
    int Read(uint8_t* buf, size_t n, size_t& got) override { return t_.Read(buf, n, got); }
    int Write(const uint8_t* buf, size_t n, size_t& written) override {
        return t_.Write(buf, n, written);
    }
    int Purge(bool rx, bool tx) override { return t_.Purge(rx, tx); }
    int QueueStatus(uint32_t& waiting) override { return t_.QueueStatus(waiting); }

  private:
    link::Transport& t_;
};

struct CliResult {
    int status = 0;
    std::string out;
    std::string err;
};

class CliOnSimulatorTest : public ::testing::Test {
  protected:
    explicit CliOnSimulatorTest(std::string_view folderPrefix) : dir_(folderPrefix) {}

    void SetUp() override {
        here_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
        // The simulated controller answers once it has started.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    void TearDown() override { std::filesystem::current_path(here_); }

    CliResult Cli(std::vector<std::string> args) {
        std::istringstream in;
        std::ostringstream out, err;
        CliResult r;
        r.status = cli::RunCli(args, in, out, err, [this](const cli::CliOptions&) {
            return std::make_unique<BorrowedTransport>(sim.Transport());
        });
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    // A file in the test's folder.
    std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }

    TempDir dir_;
    std::filesystem::path here_;
    sim::Simulator sim{sim::Simulator::Time::kReal};
};

}  // namespace mzt::test
