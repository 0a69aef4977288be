#include "sim/SimAnnouncer.h"

namespace mzt::sim {

std::string SimAnnouncementText(const std::string& name, const std::string& mac,
                                const std::string& ip, uint16_t port, const std::string& device,
                                const std::string& serial) {
    const std::string crlf = "\r\n";
    return name + crlf + mac + crlf + ip + crlf + std::to_string(port) + crlf +
           "KESI DHCP/PWR event" + crlf + "STATIC" + crlf + "SIM" + crlf + device + crlf + "-" +
           crlf + "1.07" + crlf + serial + crlf + name + crlf + "G1" + crlf + "1";
}

bool SimAnnouncer::Start(const std::string& queryAddress, uint16_t port,
                         std::vector<SimAnnouncedDevice> devices) {
    Stop();
    devices_ = std::move(devices);
    sockets_.clear();
    for (const SimAnnouncedDevice& d : devices_) {
        auto socket = std::make_unique<ethernet::UdpSocket>();
        if (!socket->Bind(d.address, 0)) {
            return false;
        }
        sockets_.push_back(std::move(socket));
    }
    if (!query_.Bind(queryAddress, port)) {
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_) {
            const std::optional<ethernet::Datagram> d = query_.Receive(50);
            if (d && d->data == "Discover") {
                ++queries_;
                AnnounceTo(d->sender, d->senderPort);
            }
        }
    });
    return true;
}

void SimAnnouncer::AnnounceTo(const std::string& address, uint16_t port) {
    for (size_t i = 0; i < sockets_.size(); ++i) {
        sockets_[i]->SendTo(address, port, devices_[i].text);
    }
}

void SimAnnouncer::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    query_.Close();
}

std::vector<SimAnnouncedDevice> SimSiteDevices() {
    return {
        {"127.0.0.2", SimAnnouncementText("KMC7710-A", "00:1A:2B:3C:4D:5E", "127.0.0.2", 10001,
                                          "KMC7710", "771000002")},
        {"127.0.0.3", SimAnnouncementText("KMC7710-B", "00:1A:2B:3C:4D:5F", "127.0.0.3", 10001,
                                          "KMC7710", "771000003")},
        {"127.0.0.4", SimAnnouncementText("KMC7720-C", "00:1A:2B:3C:4D:60", "127.0.0.4", 10001,
                                          "KMC7720", "772000004")},
    };
}

namespace {

// True when nothing holds address:port, so that the tool's listener will
// have it to itself.
bool PortFree(const std::string& address, uint16_t port) {
    ethernet::UdpSocket probe;
    return probe.Bind(address, port, ethernet::UdpSocket::Sharing::kExclusive);
}

}  // namespace

uint16_t StartSimSite(SimAnnouncer& announcer, uint16_t port) {
    // The site's sockets share their port as devices on a network do (a
    // tool listening on every address may hold it too); a port that any
    // socket holds on the site's addresses already is left to its owner.
    if (port != 0 && PortFree(kSimSiteToolAddress, port) && PortFree(kSimSiteQueryAddress, port) &&
        announcer.Start(kSimSiteQueryAddress, port, SimSiteDevices())) {
        return port;
    }
    // A few tries at free ports: one the query address has free may be
    // taken on the tool's address.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!announcer.Start(kSimSiteQueryAddress, 0, SimSiteDevices())) {
            return 0;
        }
        const uint16_t free = announcer.Port();
        if (PortFree(kSimSiteToolAddress, free)) {
            return free;
        }
    }
    announcer.Stop();
    return 0;
}

}  // namespace mzt::sim
