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

}  // namespace mzt::sim
