/*
 * Tests Odi's bridge layer against a ScriptedTransport whose bridges, stale bytes, unplugged flag
 * and open state the tests set directly. Odi takes the transport by pointer, enumerates bridges
 * through List, opens one by serial, and keeps Opened, Connected and SerialNo in Config. The
 * counting subclass shows how often enumeration reaches the transport.
 */
#include <gtest/gtest.h>

#include "link/Odi.h"
#include "link/ScriptedTransport.h"

using namespace mzt::link;

namespace {

// Counts what the bridge layer asks of the transport.
class CountingTransport : public ScriptedTransport {
  public:
    int lists = 0;
    // Counts each enumeration, then returns the scripted list unchanged.
    std::vector<BridgeInfo> List() override {
        ++lists;
        return ScriptedTransport::List();
    }
};

}  // namespace

TEST(BridgeLayer, OneSnapshotPerCountCall) {
    CountingTransport wire;
    Odi odi(&wire);
    EXPECT_EQ(odi.GetFTDeviceCount(), 0u);
    // With nothing scripted the count is zero and any index gives an empty description.
    EXPECT_EQ(odi.GetFTDeviceDescription(0), "");
    wire.bridges = {{std::string(80, 'D'), "KC000001"}, {"Kestrane Controller", "KC000002"}};
    // This count lists again, so bridges scripted after the first count are seen here.
    EXPECT_EQ(odi.GetFTDeviceCount(), 2u);
    EXPECT_EQ(odi.GetFTDeviceDescription(0).size(), 64u);  // cut to 64 characters
    EXPECT_EQ(odi.GetFTDeviceSerialNo(1), "KC000002");
    // Index 2 is one past the two bridges, so the serial comes back empty.
    EXPECT_EQ(odi.GetFTDeviceSerialNo(2), "");
    EXPECT_EQ(wire.lists, 2);  // descriptions and serials come from the snapshot
}

TEST(BridgeLayer, OpenCloseAndLinkState) {
    ScriptedTransport wire;
    wire.bridges = {{"Kestrane Controller", "KC000001"}};
    Odi odi(&wire);
    odi.OdiInit(250);
    // An unlisted serial fails and leaves Config unset and the link unresponsive.
    EXPECT_FALSE(odi.OdiOpen("KC999999"));
    EXPECT_FALSE(odi.Config().Opened);
    EXPECT_EQ(odi.Config().SerialNo, "");
    EXPECT_FALSE(odi.OdiIsResponsive());

    ASSERT_TRUE(odi.OdiOpen("KC000001"));
    EXPECT_TRUE(odi.Config().Opened);
    EXPECT_FALSE(odi.Config().Connected);  // only the probe connects
    EXPECT_EQ(odi.Config().SerialNo, "KC000001");
    // The timeout given to OdiInit reaches the transport only once an open succeeds.
    EXPECT_EQ(wire.readTimeoutMs, 250u);
    EXPECT_TRUE(odi.OdiIsResponsive());
    wire.stale = "abc";
    // The queue count reports the transport's three stale bytes, and the purge drops them.
    EXPECT_EQ(odi.OdiQueueCount(), 3u);
    odi.OdiPurge();
    EXPECT_EQ(odi.OdiQueueCount(), 0u);

    // Connected is set by hand so the close can be seen clearing it.
    odi.SetConnected(true);
    odi.OdiClose();
    odi.OdiClose();  // harmless
    EXPECT_FALSE(odi.Config().Opened);
    EXPECT_FALSE(odi.Config().Connected);
    EXPECT_EQ(odi.Config().SerialNo, "");
    EXPECT_FALSE(wire.IsOpen());

    // OdiInit forgets the state but does not close a held handle.
    ASSERT_TRUE(odi.OdiOpen("KC000001"));
    odi.OdiInit(500);
    EXPECT_FALSE(odi.Config().Opened);
    EXPECT_TRUE(wire.IsOpen());
}

TEST(BridgeLayer, LongSerialArgumentOpensWhole) {
    // A serial port is known by its path; by-id paths run past 49 characters.
    ScriptedTransport wire;
    const std::string path =
        "/dev/serial/by-id/usb-Kestrane_Controller_KC000001-if00-port0-with-a-long-tail";
    ASSERT_GT(path.size(), 64u);
    wire.bridges = {{"Kestrane Controller (" + path + ")", path}};
    Odi odi(&wire);
    ASSERT_EQ(odi.GetFTDeviceCount(), 1u);
    // The 80-plus character description is cut, while the serial stays whole and opens as given.
    EXPECT_EQ(odi.GetFTDeviceDescription(0).size(), 64u);  // only the shown text is cut
    EXPECT_EQ(odi.GetFTDeviceSerialNo(0), path);
    EXPECT_TRUE(odi.OdiOpen(path));
    EXPECT_EQ(wire.openedSerial, path);
    EXPECT_EQ(odi.OdiSerialNo(), path);
}

TEST(BridgeLayer, UnpluggedBridgeIsNotResponsive) {
    ScriptedTransport wire;
    wire.bridges = {{"Kestrane Controller", "KC000001"}};
    Odi odi(&wire);
    ASSERT_TRUE(odi.OdiOpen("KC000001"));
    // Unplugging after a good open makes the bridge unresponsive with an empty queue.
    wire.unplugged = true;
    EXPECT_FALSE(odi.OdiIsResponsive());
    EXPECT_EQ(odi.OdiQueueCount(), 0u);
}
