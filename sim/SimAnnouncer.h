// Fake Ethernet devices on loopback addresses for discovery tests: each
// device has its own socket on its own 127.0.0.x address; a "Discover"
// query reaching the announcer's query socket makes every device send its
// announcement to the asker, as devices on one network all hear a
// broadcast query.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/UdpSocket.h"

namespace mzt::sim {

struct SimAnnouncedDevice {
    std::string address;  // the device's own source address (127.0.0.x)
    std::string text;     // what it sends
};

// An announcement as a device writes it: name, MAC, IP, port, the marker,
// then a STATIC section.
std::string SimAnnouncementText(const std::string& name, const std::string& mac,
                                const std::string& ip, uint16_t port, const std::string& device,
                                const std::string& serial);

class SimAnnouncer {
  public:
    ~SimAnnouncer() { Stop(); }
    // Listens for queries at queryAddress:port (0: a free port). False when
    // a socket cannot be bound.
    bool Start(const std::string& queryAddress, uint16_t port,
               std::vector<SimAnnouncedDevice> devices);
    void Stop();
    // The port the queries reach, 0 when not started.
    uint16_t Port() const { return query_.LocalPort(); }
    uint32_t Queries() const { return queries_.load(); }
    // Sends every announcement to address:port now, unasked.
    void AnnounceTo(const std::string& address, uint16_t port);

  private:
    ethernet::UdpSocket query_;
    std::vector<SimAnnouncedDevice> devices_;
    std::vector<std::unique_ptr<ethernet::UdpSocket>> sockets_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> queries_{0};
};

// The simulated site of the demo mode and of `mzt-sim --announce`: a few
// devices on 127.0.0.2 to 127.0.0.4 that answer the query sent to
// 127.0.0.2; the tool listens on 127.0.0.1. Nothing of it leaves the PC.
inline constexpr const char* kSimSiteQueryAddress = "127.0.0.2";
inline constexpr const char* kSimSiteToolAddress = "127.0.0.1";
std::vector<SimAnnouncedDevice> SimSiteDevices();

// Starts `announcer` with the site's devices at `port` or, when a socket
// already holds that port on the query or the tool address (another
// program, or a second demo run), at a free one. The port the site
// answers at; 0 when it could not start.
uint16_t StartSimSite(SimAnnouncer& announcer, uint16_t port);

}  // namespace mzt::sim
