// Discovery of Ethernet devices: the announcements devices send over UDP,
// the query that asks for them, and the device list they fill.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "link/UdpSocket.h"

namespace mzt::ethernet {

inline constexpr std::string_view kAnnouncementMarker = "KESI DHCP/PWR event";
inline constexpr std::string_view kDiscoverQuery = "Discover";
inline constexpr uint16_t kDefaultDiscoveryPort = 30303;
inline constexpr std::string_view kBroadcastAddress = "255.255.255.255";
inline constexpr size_t kAnnouncementMax = kDatagramMax;
// Rows of devices the list takes at most.
inline constexpr size_t kMaxDeviceRows = 512;

// The injection test datagram: "T0", two NUL bytes, then 12 fixed bytes.
std::string InjectionDatagram();

// The discovery port for the broadcast port text the page shows: its
// decimal value, or 30303 when that is below 1.
uint16_t DiscoveryPort(std::string_view broadcastPortText);

// Columns of the device list.
enum DeviceColumn : int {
    kColIdx,
    kColIp,
    kColMac,
    kColPort,
    kColName,
    kColDevice,
    kColOptions,
    kColFirmware,
    kColSerial,
    kColNickName,
    kColOnTime,
    kColAmpel,
    kColErrorCode,
    kColProject,
    kColGroup,
    kColPosition,
    kColClientIp,
    kColClientMac,
    kColumnCount
};
struct ColumnInfo {
    std::string_view header;
    int width;
};
const std::array<ColumnInfo, kColumnCount>& DeviceColumns();

using DeviceRow = std::array<std::string, kColumnCount>;

// The cells an announcement fills (all but IDX); nullopt when the datagram
// is no announcement: no marker, or no marker line where one is expected.
std::optional<DeviceRow> ParseAnnouncement(std::string_view datagram);

// True for a dotted IPv4 address of four decimal numbers 0..255.
bool IsDottedIpv4(std::string_view text);

// The device list: rows in IP text order, IDX numbering them from 1.
class DeviceGrid {
  public:
    struct Services {
        std::function<void(const std::string& line)> log;
        std::function<common::DateTime()> now = common::LocalNow;
        int userLevel = 0;
    };
    DeviceGrid() = default;
    explicit DeviceGrid(Services services) : services_(std::move(services)) {}

    // Empty list (the page entry).
    void Clear() {
        rows_.clear();
        ++revision_;
    }
    // The PC's own address, resolved once per start; datagrams from it are
    // its own broadcasts coming back. Empty: none is taken for its own.
    void SetOwnAddress(std::string address) { own_ = std::move(address); }

    // One received datagram and its sender's address; true when it filled
    // a row. An announcement counts only when its address line is the
    // sender's address.
    bool OnAnnouncement(std::string_view datagram, std::string_view sender);
    // The remote device of the settings: `address` empty when the name did
    // not resolve (no row then).
    void AddRemoteDevice(const std::string& name, const std::string& address, int port);

    const std::vector<DeviceRow>& Rows() const { return rows_; }
    uint64_t Revision() const { return revision_; }

  private:
    void Log(const std::string& line) {
        if (services_.log) {
            services_.log(line);
        }
    }
    void Number();

    Services services_;
    std::string own_;
    std::vector<DeviceRow> rows_;
    uint64_t revision_ = 0;
};

}  // namespace mzt::ethernet
