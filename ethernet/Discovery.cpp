/*
 * Turns UDP announcement datagrams into device rows and keeps the device list that the discovery
 * page shows. ParseAnnouncement splits a datagram at CR bytes into four fixed lines, an optional
 * client address pair, a marker line, and then STATIC and DYNAMIC sections.
 * DeviceGrid::OnAnnouncement drops the PC's own echoes and any announcement whose address line is
 * not the sender's address. It then overwrites the row with the same IP text, or inserts a new row
 * where it sorts by IP text. Each change renumbers the IDX column and raises the revision counter,
 * so a reader can compare Revision() to see whether the list changed.
 */
#include "ethernet/Discovery.h"

#include <algorithm>

#include "common/Ascii.h"
#include "common/EscapeText.h"
#include "common/Format.h"
#include "common/TaggedFile.h"

namespace mzt::ethernet {

namespace {

// Only spaces are cut; tabs and other blank bytes stay.
std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') {
        ++b;
    }
    return std::string(s.substr(b));
}

std::string Trim(std::string_view s) {
    std::string t = TrimLeft(s);
    while (!t.empty() && t.back() == ' ') {
        t.pop_back();
    }
    return t;
}

// Drops every space and upper-cases the rest, so spacing and case cannot make two texts differ.
std::string WithoutSpacesUpper(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != ' ') {
            out.push_back(common::UpperAscii(c));
        }
    }
    return out;
}

// True when the marker occurs anywhere in the line, ignoring case and all spaces, so re-spaced or
// padded marker lines still match.
bool IsMarkerLine(std::string_view line) {
    return WithoutSpacesUpper(line).find(WithoutSpacesUpper(kAnnouncementMarker)) !=
           std::string::npos;
}

// Ascending byte order of the IP texts.
bool IpLess(const DeviceRow& a, const DeviceRow& b) {
    const std::string& x = a[kColIp];
    const std::string& y = b[kColIp];
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return static_cast<uint8_t>(p) < static_cast<uint8_t>(q);
    });
}

}  // namespace

std::string InjectionDatagram() {
    // The explicit length 4 keeps both NUL bytes; without it the text would stop after "T0".
    return std::string("T0\0\0", 4) +
           std::string("\x46\x55\x23\x89\x3E\x4C\x76\xD6\xEE\xF1\xCA\xBD", 12);
}

uint16_t DiscoveryPort(std::string_view text) {
    const int32_t port = common::ParseDec(text);
    // Any value outside 1..65535 falls back to the default: "8080" gives 8080, while "0" and
    // "70000" both give 30303.
    return port < 1 || port > 0xFFFF ? kDefaultDiscoveryPort : static_cast<uint16_t>(port);
}

const std::array<ColumnInfo, kColumnCount>& DeviceColumns() {
    // Built once, on the first call. Entries follow DeviceColumn order, so kColumns[kColMac]
    // describes the MAC column.
    static const std::array<ColumnInfo, kColumnCount> kColumns = {{
        {"IDX", 15},
        {"IP", 75},
        {"MAC", 85},
        {"Port", 40},
        {"NETBIOS name", 85},
        {"Device", 50},
        {"Options", 80},
        {"Firmware", 45},
        {"S/N", 80},
        {"NickName", 80},
        {"OnTime", 55},
        {"Ampel", 35},
        {"ErrorCode", 50},
        {"Project", 45},
        {"Group", 35},
        {"Position", 40},
        {"Client IP", 75},
        {"Client MAC", 85},
    }};
    return kColumns;
}

bool IsDottedIpv4(std::string_view text) {
    int parts = 0;
    size_t at = 0;
    while (true) {
        size_t digits = 0;
        int value = 0;
        // The digit run stops after four digits, so a longer run fails the digits > 3 test and
        // value cannot grow past 9999.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0 || digits > 3 || value > 255) {
            return false;
        }
        ++parts;
        // "1.2.3" ends with three parts and fails here. "1.2.3.4.5" fails at the fourth dot
        // because parts is already 4. "1.2.3.4." fails on the next pass with no digits.
        if (at == text.size()) {
            return parts == 4;
        }
        if (text[at] != '.' || parts == 4) {
            return false;
        }
        ++at;
    }
}

std::optional<DeviceRow> ParseAnnouncement(std::string_view datagram) {
    // Only the first kAnnouncementMax bytes are read. LF bytes are removed, so both CRLF and bare
    // CR end a line.
    std::string text(datagram.substr(0, kAnnouncementMax));
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    if (!common::ContainsNoCase(text, kAnnouncementMarker)) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    size_t at = 0;
    // The <= test lets a trailing CR produce one final empty line. "a\rb" gives {"a", "b"}, and
    // "a\r" gives {"a", ""}.
    while (at <= text.size()) {
        const size_t cr = text.find('\r', at);
        lines.push_back(text.substr(at, cr == std::string::npos ? std::string::npos : cr - at));
        if (cr == std::string::npos) {
            break;
        }
        at = cr + 1;
    }
    // A line the datagram lacks reads as empty; present lines are trimmed of spaces on both sides.
    const auto line = [&](size_t i) { return i < lines.size() ? Trim(lines[i]) : std::string(); };
    DeviceRow row;
    row[kColName] = line(0);
    row[kColMac] = line(1);
    row[kColIp] = line(2);
    row[kColPort] = line(3);
    size_t next = 0;
    if (lines.size() > 4 && IsMarkerLine(lines[4])) {
        next = 5;
    } else if (lines.size() > 6 && IsMarkerLine(lines[6])) {
        row[kColClientIp] = line(4);
        row[kColClientMac] = line(5);
        next = 7;
    } else {
        return std::nullopt;
    }
    static constexpr DeviceColumn kStatic[] = {kColProject,  kColDevice,  kColOptions,
                                               kColFirmware, kColSerial,  kColNickName,
                                               kColGroup,    kColPosition};
    static constexpr DeviceColumn kDynamic[] = {kColOnTime, kColAmpel, kColErrorCode};
    // Each section opens with a header line. STATIC fills up to the next 8 lines in kStatic order
    // and DYNAMIC up to 3. Any other header consumes only itself. A repeated section overwrites
    // the earlier values.
    while (next < lines.size()) {
        const std::string header = Trim(lines[next]);
        ++next;
        const DeviceColumn* first = nullptr;
        size_t count = 0;
        if (common::EqualNoCase(header, "STATIC")) {
            first = kStatic;
            count = std::size(kStatic);
        } else if (common::EqualNoCase(header, "DYNAMIC")) {
            first = kDynamic;
            count = std::size(kDynamic);
        }
        for (size_t i = 0; i < count && next < lines.size(); ++i, ++next) {
            // Values keep their trailing spaces. A section cut short by the end of the datagram
            // leaves its remaining cells empty.
            row[first[i]] = TrimLeft(lines[next]);
        }
    }
    return row;
}

bool DeviceGrid::OnAnnouncement(std::string_view datagram, std::string_view sender) {
    // With no own address set, no sender is filtered out.
    if (!own_.empty() && sender == own_) {
        return false;
    }
    // Escaped before parsing, but logged only for datagrams that parse, and only at user level
    // above 2.
    const std::string shown = common::EscapeControlBytes(datagram.substr(0, kAnnouncementMax));
    std::optional<DeviceRow> parsed = ParseAnnouncement(datagram);
    if (!parsed) {
        return false;
    }
    if (services_.userLevel > 2) {
        Log("DETECT=<" + shown + ">");
    }
    DeviceRow& row = *parsed;
    // Copied here because the row is moved into rows_ below, while the log line still needs the
    // address.
    const std::string ip = row[kColIp];
    // A device announces its own address; anything else is some other
    // sender's word about it.
    if (!IsDottedIpv4(row[kColIp]) || row[kColIp] != sender) {
        return false;
    }
    // Matching is by exact IP text. A match is overwritten whole, so cells the new announcement
    // leaves out become empty.
    auto found = std::find_if(rows_.begin(), rows_.end(),
                              [&](const DeviceRow& r) { return r[kColIp] == row[kColIp]; });
    if (found != rows_.end()) {
        *found = std::move(row);
        Number();
    } else {
        // The limit applies only to new addresses; a known address is still updated when the list
        // is full.
        if (rows_.size() >= kMaxDeviceRows) {
            return false;
        }
        // Rows stay in IP text order: a new row goes where it sorts.
        const auto at = std::upper_bound(rows_.begin(), rows_.end(), row, IpLess);
        rows_.insert(at, std::move(row));
        Number();
    }
    ++revision_;
    // Falls back to LocalNow when the now service is empty.
    Log(common::DateTimeText(services_.now ? services_.now() : common::LocalNow(), '-', '_', ':') +
        " FOUND:" + std::string(ip));
    return true;
}

void DeviceGrid::AddRemoteDevice(const std::string& name, const std::string& address, int port) {
    // An unresolved name (empty address) or a full list adds nothing and leaves the revision
    // unchanged.
    if (address.empty() || rows_.size() >= kMaxDeviceRows) {
        return;
    }
    DeviceRow row;
    // Every cell the call does not set shows "?". The row is appended after all others, not placed
    // by IP text.
    row.fill("?");
    row[kColIp] = address;
    row[kColName] = name;
    row[kColPort] = std::to_string(port);
    rows_.push_back(row);
    Number();
    ++revision_;
}

void DeviceGrid::Number() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        // IDX counts from 1 and is rewritten for every row, since an insert shifts the positions
        // of those after it.
        rows_[i][kColIdx] = std::to_string(i + 1);
    }
}

}  // namespace mzt::ethernet
