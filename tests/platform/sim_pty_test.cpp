// The standalone simulator on a pseudo-terminal: start the built mzt-sim,
// read the terminal path it prints and exchange frames over it with plain
// POSIX calls.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/SimProcess.h"

namespace {

class SimPtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start(MZT_BINARY_DIR "/mzt-sim", {"--until-stdin-closes"}))
            << "mzt-sim printed no path";
        path_ = sim_.Path();
        tty_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(tty_, 0) << path_;
        termios tio{};
        ASSERT_EQ(::tcgetattr(tty_, &tio), 0);
        ::cfmakeraw(&tio);
        ASSERT_EQ(::tcsetattr(tty_, TCSANOW, &tio), 0);
    }

    void TearDown() override {
        if (tty_ >= 0) {
            ::close(tty_);
        }
    }

    // Reads until n bytes came or the terminal stays quiet for `quietMs`.
    std::string ReadBytes(size_t n, int quietMs) {
        std::string got;
        while (got.size() < n) {
            pollfd p{tty_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0) {
                break;
            }
            char buf[256];
            const ssize_t r = ::read(tty_, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) {
                break;
            }
            got.append(buf, static_cast<size_t>(r));
        }
        return got;
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(tty_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    mzt::test::SimProcess sim_;
    int tty_ = -1;
    std::string path_;
};

TEST_F(SimPtyTest, ProbeOverThePseudoTerminal) {
    EXPECT_EQ(path_.rfind("/dev/pts/", 0), 0u) << path_;
    // DevProbe 0x00/0x0000, answered with 1.
    Send(std::string("\xFB\x08\x00\x00\x00\x00\xFF\xFE", 8));
    EXPECT_EQ(ReadBytes(8, 5000), std::string("\xFB\x08\x00\x80\x01\x00\x7E\xFE", 8));
}

TEST_F(SimPtyTest, FrameSplitAcrossWritesAndBadFrameIgnored) {
    // A frame with a bad checksum gets no answer ...
    Send(std::string("\xFB\x08\x00\x00\x00\x00\xFE\xFE", 8));
    EXPECT_EQ(ReadBytes(8, 300), "");
    // ... and a good one in two pieces is reassembled.
    Send(std::string("\xFB\x08\x00\x00", 4));
    ::usleep(10000);
    Send(std::string("\x00\x00\xFF\xFE", 4));
    EXPECT_EQ(ReadBytes(8, 5000), std::string("\xFB\x08\x00\x80\x01\x00\x7E\xFE", 8));
}

TEST_F(SimPtyTest, ClosingStdinEndsTheServer) {
    sim_.CloseStdin();
    const int status = sim_.Wait();
    ASSERT_NE(status, -1) << "mzt-sim still runs";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
