/*
 * Moves a controller's settings between the live device, text files and a snapshot folder.
 * ReadDeviceState reads the device over the link into a DeviceState, and FilesOf turns that state
 * into one set of text lines per Kind. SaveSnapshot writes those lines to a folder with a manifest
 * of SHA-256 checksums, and ReadSnapshotFolder verifies such a folder before ContentOf parses it
 * into a SnapshotContent. CompareContent lists the differences between two contents as rows.
 * PlanLoad reads the device, refuses what it cannot write and queues only what differs; ApplyLoad
 * then takes a backup, writes the plan in a fixed order stopping at the first failure, and reads
 * the device back.
 */
#include "snapshot/Snapshot.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "common/Format.h"
#include "common/Sha256.h"
#include "common/TaggedFile.h"
#include "link/Commands.h"
#include "link/ParameterAccess.h"

namespace mzt::snapshot {

namespace {

namespace fs = std::filesystem;

// Passes the stop flag on (unless told to let nothing stop it) and keeps the
// inner steps' progress to itself, so that one bar runs over the whole
// snapshot.
class QuietJob : public sdcard::CardJob {
  public:
    // With `stoppable` false, Stopping is always false, so a read run through this job goes to its
    // end even after the outer job was asked to stop; ApplyLoad relies on this for its read back.
    // Log, Serve and NowMs always go through to the outer job.
    explicit QuietJob(sdcard::CardJob& outer, bool stoppable = true)
        : outer_(outer), stoppable_(stoppable) {}
    bool Stopping() override { return stoppable_ && outer_.Stopping(); }
    void Log(const std::string& line) override { outer_.Log(line); }
    void Serve() override { outer_.Serve(); }
    uint64_t NowMs() override { return outer_.NowMs(); }

  private:
    sdcard::CardJob& outer_;
    bool stoppable_;
};

// A Reply alone does not separate a dropped link from an item the device lacks, so callers check
// this after each read. It is true only while the link is connected and the last exchange ended
// with kOdiOk.
bool LinkOk(link::Odi& odi) {
    return odi.Connected() && odi.OdiLastResult() == link::kOdiOk;
}

// Decodes the first `pointsInUse` points from the packed `currentPoints`, in order; a line with
// pointsInUse 0 gives an empty vector.
std::vector<link::CharPoint> PointsOf(const link::CHAR_DATA& line) {
    std::vector<link::CharPoint> points;
    for (uint32_t i = 0; i < line.pointsInUse; ++i) {
        points.push_back(link::CharPointAt(line.currentPoints, i));
    }
    return points;
}

// Strips both ends. ContentOf applies it to labels read from a file so they compare equal to the
// device's own labels.
std::string Trimmed(std::string text) {
    return link::PlTrimLeft(link::PlTrimRight(std::move(text)));
}

// The logger file with every entry up to the last used one in its place.
std::vector<std::string> LoggerLines(const DeviceState& state,
                                     const std::vector<pages::SignalEntry>& catalogue) {
    const std::vector<std::string> signals = sdcard::LoggerSignalTexts(catalogue, true, true, "");
    const std::vector<std::string> events = sdcard::LoggerEventTexts(state.eventPeriods);
    const std::vector<std::string> used =
        sdcard::LoggerConfigLines(sdcard::LoggerRows(state.logger, signals, events));
    // The first line of the configured rows is always kept. `last` is one past the last entry with
    // a non-zero code, so trailing unused entries are left out. Example: codes {5,0,7,0,0} give
    // last 3. Entry 0 takes used[1], entry 1 gets a blank "Code 0, Target 0" line, entry 2 takes
    // used[2], and entries 3 and 4 are dropped.
    std::vector<std::string> lines = {used.front()};
    size_t last = 0;
    for (size_t i = 0; i < state.logger.size(); ++i) {
        if (state.logger[i].code != 0) {
            last = i + 1;
        }
    }
    size_t next = 1;
    for (size_t i = 0; i < last; ++i) {
        // Each entry with a non-zero code takes the next configured line, in order. Once `used`
        // runs out, a blank line stands in, so the file still has one line per entry up to `last`.
        if (state.logger[i].code != 0 && next < used.size()) {
            lines.push_back(used[next++]);
        } else {
            common::LineBuilder b;
            b.AddCode("Code", 0).AddDec("Target", 0);
            lines.push_back(b.Text());
        }
    }
    return lines;
}

// A record with room for the longest name, for files laid over no device.
std::string BlankNetRecord() {
    // The record is kSize zero bytes except for the name-capacity byte, which is set to the
    // largest capacity. CompareContent plans over it when no device record is given, so any name
    // in a file fits.
    std::string r(link::ENET_DATA::kSize, '\0');
    r[link::kNetCfgNameCapacityAt] = static_cast<char>(link::ENET_DATA::kNameCapacityMax);
    return r;
}

// A range check that accepts every value. It serves comparisons that have no device to ask for
// parameter limits.
std::optional<std::pair<int32_t, int32_t>> AnyRange(uint16_t) {
    return std::make_pair(INT32_MIN, INT32_MAX);
}

// Lays a channel file over a zeroed device record. The count is clamped to kMaxChannels, and any
// channel whose index is outside 0..kMaxChannels-1 is dropped. Channel slots the file does not
// mention stay value-initialised.
template <class D, class C>
D ChannelDataOf(const limits::ChannelFile<C>& file) {
    D data{};
    data.count = std::min<uint32_t>(file.count, D::kMaxChannels);
    for (const auto& [index, channel] : file.channels) {
        if (index >= 0 && static_cast<size_t>(index) < D::kMaxChannels) {
            data.channels[static_cast<size_t>(index)] = channel;
        }
    }
    return data;
}

// Turns each change into a row under the kind's name. The item column is the channel number when
// `numbered` is set, and "module" when it is not (as for the Ethernet settings).
void AddChanges(std::vector<CompareRow>& rows, Kind kind,
                const std::vector<common::SettingChange>& changes, bool numbered) {
    for (const common::SettingChange& c : changes) {
        rows.push_back({InfoOf(kind).name, numbered ? std::to_string(c.channel) : "module", c.key,
                        c.device, c.file});
    }
}

std::string ItemText(int32_t v) {
    return std::to_string(v);
}

// Gives "x,y" for a point that exists and "-" past the end. Example: a line with 2 points shown
// beside one with 3 gives "-" against the third point.
std::string PointText(const std::vector<link::CharPoint>& points, size_t i) {
    return i < points.size() ? std::to_string(points[i].x) + "," + std::to_string(points[i].y)
                             : "-";
}

}  // namespace

// Indexes kKinds by the enum's value, so kKinds must list the kinds in the enum's order.
const KindInfo& InfoOf(Kind kind) {
    return kKinds[static_cast<size_t>(kind)];
}

// Display parameters are left out here because they go into the display file instead.
bool SnapshotParameter(uint32_t number) {
    return pages::IsExposedParameter(number) && !IsDisplayParameter(number);
}

// A line flagged protected or unsinkable is allowed only at user level 3 or above. Any other
// exposed line is allowed at every level.
bool SnapshotLineAllowed(const link::CHAR_DATA& line, int userLevel) {
    const bool guarded = (line.flags & (link::kCharFlagProtected | link::kCharFlagUnsinkable)) != 0;
    return pages::IsExposedCharLine(line.code) && (!guarded || userLevel >= 3);
}

// --- the device ---------------------------------------------------------------

DeviceRead ReadDeviceState(link::Odi& odi, int userLevel, sdcard::CardJob& job) {
    // Reads the device group by group: identity, parameters, characteristic lines, display,
    // limitators, multiplexer, logger and Ethernet. After each group from the parameters on it
    // steps the progress and checks for a stop. On a failure or a stop it returns at once with
    // `failed` set, so callers see a DeviceRead that is not Ok.
    DeviceRead read;
    DeviceState& s = read.state;
    QuietJob quiet(job);
    int step = 0;
    job.ProgressBegin("Reading the device", static_cast<int64_t>(kKindCount));
    // Records what could not be read, ends the progress and returns a copy of `read`. A stop is
    // reported as the failure "stopped".
    auto fail = [&read, &job](std::string what) {
        read.failed = std::move(what);
        job.ProgressEnd();
        return read;
    };
    auto next = [&]() {
        job.ProgressStep(++step);
        return !job.Stopping();
    };

    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!sys.Ok()) {
        return fail("the device's identity");
    }
    s.system = sys.Record();
    // Only a link failure aborts the read. A parameter the device lacks, or one answered under
    // another code, is skipped. Protected parameters below user level 3 are also skipped, so
    // PlanLoad later refuses any of them that a snapshot holds.
    for (const uint16_t number : pages::kExposedParameters) {
        if (!SnapshotParameter(number)) {
            continue;
        }
        const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, number);
        if (!LinkOk(odi)) {
            return fail("parameter " + std::to_string(number));
        }
        if (!p.Ok() || p.code != number) {
            continue;  // the device has no such parameter
        }
        if ((p.flags & link::kParmFlagProtected) != 0 && userLevel < 3) {
            continue;
        }
        s.parameters.push_back(p.Record());
    }
    if (!next()) {
        return fail("stopped");
    }
    // Same rule as for the parameters: only a dropped link aborts. A line that is missing or not
    // allowed at this user level is simply not kept.
    for (const uint16_t number : pages::kExposedCharLines) {
        const link::Reply<link::CHAR_DATA> l = link::CharRead(odi, number);
        if (!LinkOk(odi)) {
            return fail("characteristic line " + std::to_string(number));
        }
        if (l.Ok() && l.code == number && SnapshotLineAllowed(l.Record(), userLevel)) {
            s.lines.push_back(l.Record());
        }
    }
    if (!next()) {
        return fail("stopped");
    }
    // Unlike the parameters above, any display parameter that is missing aborts the read. PlanLoad
    // indexes `display` by position in kDisplaySettings, so every entry must be present and in
    // that order.
    for (const auto& f : kDisplaySettings) {
        const link::Reply<link::PARM_DATA> p =
            link::ParmRead(odi, static_cast<uint16_t>(f.selector));
        if (!LinkOk(odi) || !p.Ok() || p.code != static_cast<uint32_t>(f.selector)) {
            return fail("display parameter " + std::to_string(f.selector));
        }
        s.display.push_back(p.Record());
    }
    // Reads one label per slot of `labels`, whose size is fixed by the state type. Only a link
    // failure counts as an error here.
    for (size_t i = 0; i < s.labels.size(); ++i) {
        s.labels[i] = link::LabelRead(odi, static_cast<uint16_t>(i));
        if (!LinkOk(odi)) {
            return fail("display label " + std::to_string(i));
        }
    }
    if (!next()) {
        return fail("stopped");
    }
    const link::Reply<link::LMTS_DATA> lmts = link::LmtsRead(odi);
    if (!lmts.Ok()) {
        return fail("the limitators");
    }
    s.limitators = lmts.Record();
    if (!next()) {
        return fail("stopped");
    }
    const link::Reply<link::LMUX_DATA> lmux = link::LmuxRead(odi);
    if (!lmux.Ok()) {
        return fail("the multiplexer");
    }
    s.multiplexer = lmux.Record();
    if (!next()) {
        return fail("stopped");
    }
    // Passed the quiet job, so its inner steps do not move the outer bar while a stop still
    // reaches it. An empty list, a dropped link or any entry not marked known counts as a failure.
    s.logger = sdcard::ReadLoggerEntries(odi, quiet);
    if (s.logger.empty() || !odi.Connected() ||
        std::any_of(s.logger.begin(), s.logger.end(),
                    [](const sdcard::LoggerEntry& e) { return !e.known; })) {
        return fail("the logger configuration");
    }
    s.eventPeriods = link::NetEventList(odi);
    if (!LinkOk(odi)) {
        return fail("the logger's event list");
    }
    if (!next()) {
        return fail("stopped");
    }
    // Returns an empty optional on failure; the Ethernet read's own reason is not passed on.
    const std::optional<ethernet::NetDeviceState> net = ethernet::ReadNetDeviceState(odi);
    if (!net) {
        return fail("the Ethernet configuration");
    }
    s.net = *net;
    // The result is ignored, so a stop asked for after the last group still gives a complete read.
    next();
    job.ProgressEnd();
    return read;
}

KindLines FilesOf(const DeviceState& state, const ethernet::ScrambleKey& key,
                  const std::vector<pages::SignalEntry>& catalogue) {
    // Fills the text lines for each kind into the slot indexed by that Kind. Each file is built
    // only from what `state` holds, so a parameter skipped by ReadDeviceState does not appear in
    // the file.
    KindLines files;
    std::vector<ParameterSetting> parameters;
    for (const link::PARM_DATA& p : state.parameters) {
        parameters.push_back({p.code, p.value, p.name, p.unit, p.minimum, p.maximum});
    }
    files[static_cast<size_t>(Kind::kParameters)] = ParametersFileLines(parameters);
    std::vector<CharLineSetting> lines;
    for (const link::CHAR_DATA& l : state.lines) {
        lines.push_back({l.code, PointsOf(l), l.name, l.unit, l.maximumPoints});
    }
    files[static_cast<size_t>(Kind::kCharLines)] = CharLinesFileLines(lines);
    DisplaySettings display;
    display.labels = state.labels;
    // Copies values up to the shorter of the two lists. Any display parameter not read keeps the
    // default of DisplaySettings.
    for (size_t i = 0; i < state.display.size() && i < display.parameters.size(); ++i) {
        display.parameters[i] = state.display[i].value;
    }
    files[static_cast<size_t>(Kind::kDisplay)] = DisplayFileLines(display);
    files[static_cast<size_t>(Kind::kLimitators)] = limits::LimitatorsFileLines(state.limitators);
    files[static_cast<size_t>(Kind::kMultiplexer)] =
        limits::MultiplexerFileLines(state.multiplexer);
    files[static_cast<size_t>(Kind::kLogger)] = LoggerLines(state, catalogue);
    // The Ethernet file is written through `key`, which ReadNetConfigFile and PlanNetConfig are
    // later given to read it back.
    files[static_cast<size_t>(Kind::kEthernet)] = ethernet::NetStateFileLines(state.net, key);
    return files;
}

// --- a snapshot's content -------------------------------------------------------

std::string SnapshotErrorText(const SnapshotError& e) {
    return e.file + ": " + common::InputErrorText(e.error);
}

// Parses each kind's lines with its own reader and tags every error with that kind's file name.
// All kinds are parsed even when an earlier one has errors, so one call reports every problem.
ContentRead ContentOf(const KindLines& files) {
    ContentRead read;
    SnapshotContent& c = read.content;
    auto keep = [&read](Kind kind, const std::vector<InputError>& errors) {
        for (const InputError& e : errors) {
            read.errors.push_back({InfoOf(kind).file, e});
        }
    };
    auto lines = [&files](Kind kind) -> const std::vector<std::string>& {
        return files[static_cast<size_t>(kind)];
    };
    ParametersFile parameters = ReadParametersFile(lines(Kind::kParameters));
    keep(Kind::kParameters, parameters.errors);
    c.parameters = std::move(parameters.parameters);
    CharLinesFile charLines = ReadCharLinesFile(lines(Kind::kCharLines));
    keep(Kind::kCharLines, charLines.errors);
    c.lines = std::move(charLines.lines);
    DisplayFile display = ReadDisplayFile(lines(Kind::kDisplay));
    keep(Kind::kDisplay, display.errors);
    c.display = std::move(display.display);
    for (std::string& label : c.display.labels) {
        label = Trimmed(label);  // as the device keeps it
    }
    c.limitators = limits::ReadLimitatorsFile(lines(Kind::kLimitators));
    keep(Kind::kLimitators, c.limitators.errors);
    c.multiplexer = limits::ReadMultiplexerFile(lines(Kind::kMultiplexer));
    keep(Kind::kMultiplexer, c.multiplexer.errors);
    sdcard::LoggerConfigFile logger = sdcard::ReadLoggerConfigFile(lines(Kind::kLogger));
    keep(Kind::kLogger, logger.errors);
    c.logger = std::move(logger.entries);
    c.net = ethernet::ReadNetConfigFile(lines(Kind::kEthernet));
    keep(Kind::kEthernet, c.net.errors);
    return read;
}

// --- the folder -----------------------------------------------------------------

FolderRead ReadSnapshotFolder(const std::string& folder) {
    // Checks the folder in stages and returns after the first stage that found errors: the folder
    // and the manifest first, then the listing, the checksums and any extra files, then reading
    // the files. Only a folder that passes every stage is parsed.
    FolderRead r;
    r.folder = folder;
    auto refuse = [&r](std::string file, size_t line, std::string key, std::string reason) {
        r.errors.push_back({std::move(file), {line, std::move(key), std::move(reason)}});
    };
    const std::string manifestName(kManifestFileName);
    std::error_code ec;
    // Both checks take `ec`, so a path that cannot be inspected is refused instead of throwing.
    if (!fs::is_directory(folder, ec)) {
        refuse(folder, 0, "", fs::exists(folder, ec) ? "not a folder" : "no such folder");
        return r;
    }
    std::vector<std::string> manifestLines;
    if (!common::ReadLines((fs::path(folder) / manifestName).string(), manifestLines)) {
        refuse(manifestName, 0, "", "missing or unreadable: not a snapshot folder");
        return r;
    }
    const ManifestRead manifest = ReadManifest(manifestLines);
    for (const InputError& e : manifest.errors) {
        r.errors.push_back({manifestName, e});
    }
    if (!manifest.Ok()) {
        return r;
    }
    r.manifest = manifest.manifest;
    std::set<std::string> listed;
    for (const ManifestFile& f : r.manifest.files) {
        listed.insert(f.name);
    }
    // Every kind's file must be listed in the manifest. A listed file that is not a kind's file is
    // allowed, but it must still exist and match its checksum.
    for (const KindInfo& k : kKinds) {
        if (listed.count(k.file) == 0) {
            refuse(manifestName, 0, "File", std::string(k.file) + " is not listed");
        }
    }
    for (const ManifestFile& f : r.manifest.files) {
        const fs::path path = fs::path(folder) / f.name;
        // symlink_status does not follow links, so a symbolic link named in the manifest counts as
        // missing rather than being read through.
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            refuse(f.name, 0, "", "missing from the folder");
            continue;
        }
        const std::optional<std::string> sha = common::Sha256OfFile(path.string());
        if (!sha) {
            refuse(f.name, 0, "", "cannot be read");
        } else if (*sha != f.sha256) {
            refuse(f.name, 0, "SHA256",
                   "the file does not match its checksum in " + manifestName +
                       " (changed or damaged)");
        }
    }
    // Any name in the folder other than the manifest and the listed files is refused. The iterator
    // takes `ec`, so a listing error ends the loop, and the check below reports it.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name != manifestName && listed.count(name) == 0) {
            refuse(name, 0, "", "is in the folder but not listed in " + manifestName);
        }
    }
    if (ec) {
        refuse(folder, 0, "", "the folder cannot be listed");
    }
    if (!r.errors.empty()) {
        return r;
    }
    for (const KindInfo& k : kKinds) {
        if (!common::ReadLines((fs::path(folder) / k.file).string(),
                               r.files[static_cast<size_t>(k.kind)])) {
            refuse(k.file, 0, "", "cannot be read");
        }
    }
    if (!r.errors.empty()) {
        return r;
    }
    ContentRead content = ContentOf(r.files);
    r.content = std::move(content.content);
    // Replacing the errors drops nothing, because the list was empty at this point; only parse
    // errors remain.
    r.errors = std::move(content.errors);
    return r;
}

// The time is taken from the local clock here, not from the `now` that SaveSnapshot later uses for
// the folder name, so the two can differ by the time the save takes.
Manifest ManifestFor(const DeviceState& state, int userLevel, std::string_view tool) {
    Manifest m;
    m.deviceType = state.system.deviceType;
    m.serialNumber = state.system.serialNumber;
    m.nickname = state.system.nickname;
    m.firmware = state.system.firmwareVersion;
    m.userLevel = userLevel;
    m.time = common::DateTimeText(common::LocalNow(), '-', ' ', ':');
    m.tool = std::string(tool);
    return m;
}

// Each of device type, serial number and nickname is cleaned, skipped when it comes out empty, and
// followed by "_". Then comes a 14-digit stamp, year month day hour minute second. Example: a type
// of "A" and a serial of "7" with an empty nickname give "A_7_" followed by the stamp.
std::string SnapshotFolderName(const Manifest& m, const common::DateTime& now) {
    std::string base;
    for (const std::string& part : {m.deviceType, m.serialNumber, m.nickname}) {
        const std::string clean = common::CleanNamePart(part);
        if (!clean.empty()) {
            base += clean + "_";
        }
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return base + stamp;
}

SaveResult SaveSnapshot(const std::string& parent, const KindLines& files, const Manifest& manifest,
                        const common::DateTime& now) {
    // Writes everything into a fresh hidden folder under `parent` first, then renames the folder
    // into place. The snapshot therefore appears whole or not at all, and any failure removes the
    // temporary folder. The checksums in the manifest are taken from the files as written.
    SaveResult result;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (!fs::is_directory(parent, ec)) {
        result.error = parent + ": cannot make the folder";
        return result;
    }
    const std::string base = SnapshotFolderName(manifest, now);
    // A hidden folder of its own (mkdtemp: readable by its owner only).
    std::string temp = (fs::path(parent) / ".snapshot-XXXXXX").string();
    if (::mkdtemp(temp.data()) == nullptr) {
        result.error = parent + ": cannot make a folder in it";
        return result;
    }
    auto abandon = [&temp, &result](std::string why) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        result.error = std::move(why);
        return result;
    };
    Manifest m = manifest;
    m.files.clear();
    for (const KindInfo& k : kKinds) {
        const std::string path = (fs::path(temp) / k.file).string();
        const std::vector<std::string>& lines = files[static_cast<size_t>(k.kind)];
        // The Ethernet file is written readable by its owner only, unlike the other files.
        const bool written = k.kind == Kind::kEthernet ? ethernet::WriteOwnerOnly(path, lines)
                                                       : common::WriteLines(path, lines);
        const std::optional<std::string> sha =
            written ? common::Sha256OfFile(path) : std::optional<std::string>{};
        if (!sha) {
            return abandon(std::string(k.file) + ": cannot be written");
        }
        m.files.push_back({k.file, *sha});
    }
    if (!common::WriteLines((fs::path(temp) / std::string(kManifestFileName)).string(),
                            ManifestLines(m))) {
        return abandon(std::string(kManifestFileName) + ": cannot be written");
    }
    // Tries `base`, then baseA to baseZ, 27 names in all. RENAME_NOREPLACE makes each try fail
    // when the name is taken, so an existing snapshot is never overwritten. Any error other than
    // the name being taken ends the search.
    for (int letter = -1; letter < 26; ++letter) {
        const std::string name = letter < 0 ? base : base + static_cast<char>('A' + letter);
        const std::string target = (fs::path(parent) / name).string();
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            result.path = target;
            return result;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            break;
        }
    }
    return abandon(parent + ": cannot name the snapshot's folder " + base);
}

SaveResult SaveDeviceState(const std::string& parent, const DeviceState& state,
                           const ethernet::ScrambleKey& key, int userLevel, std::string_view tool,
                           const common::DateTime& now) {
    // The signal catalogue is loaded for the logger file. PlanLoad and ApplyLoad call FilesOf with
    // an empty catalogue instead.
    return SaveSnapshot(parent, FilesOf(state, key, pages::LoadSignalCatalogue()),
                        ManifestFor(state, userLevel, tool), now);
}

// --- comparing ------------------------------------------------------------------

std::vector<CompareRow> CompareContent(const SnapshotContent& a, const SnapshotContent& b,
                                       const ethernet::ScrambleKey& key,
                                       const std::string& netBase) {
    // Each row holds the kind, the item, the key, a's text and b's text, with "-" for a side that
    // lacks the item. Values are compared as text, so a row appears only where the shown texts
    // differ.
    std::vector<CompareRow> rows;
    // Parameters by number: a's order, then those only b holds.
    {
        const char* kind = InfoOf(Kind::kParameters).name;
        std::map<uint32_t, int32_t> inB;
        for (const ParameterSetting& p : b.parameters) {
            inB[p.number] = p.value;
        }
        std::set<uint32_t> inA;
        for (const ParameterSetting& p : a.parameters) {
            inA.insert(p.number);
            const auto it = inB.find(p.number);
            const std::string bv = it == inB.end() ? "-" : ItemText(it->second);
            // A parameter missing from b shows "-" for b. Since "-" never equals a number's text,
            // it always gives a row.
            if (bv != ItemText(p.value)) {
                rows.push_back({kind, std::to_string(p.number), "Value", ItemText(p.value), bv});
            }
        }
        for (const ParameterSetting& p : b.parameters) {
            if (inA.count(p.number) == 0) {
                rows.push_back({kind, std::to_string(p.number), "Value", "-", ItemText(p.value)});
            }
        }
    }
    // Characteristic lines: the count, then each point that differs.
    {
        const char* kind = InfoOf(Kind::kCharLines).name;
        // Either side may be null for a line that side lacks. The count row and the point rows are
        // produced independently, and points are compared up to the longer of the two lines.
        auto compareLine = [&](uint32_t number, const std::vector<link::CharPoint>* pa,
                               const std::vector<link::CharPoint>* pb) {
            const std::string item = std::to_string(number);
            const std::string ca = pa ? std::to_string(pa->size()) : "-";
            const std::string cb = pb ? std::to_string(pb->size()) : "-";
            if (ca != cb) {
                rows.push_back({kind, item, "Count", ca, cb});
            }
            const size_t n = std::max(pa ? pa->size() : 0, pb ? pb->size() : 0);
            for (size_t i = 0; i < n; ++i) {
                const std::string ta = pa ? PointText(*pa, i) : "-";
                const std::string tb = pb ? PointText(*pb, i) : "-";
                if (ta != tb) {
                    rows.push_back({kind, item, "Point" + std::to_string(i + 1), ta, tb});
                }
            }
        };
        // a's lines are compared in a's order. Then the lines only b holds are compared against
        // nothing.
        for (const CharLineSetting& l : a.lines) {
            const auto other =
                std::find_if(b.lines.begin(), b.lines.end(),
                             [&l](const CharLineSetting& o) { return o.number == l.number; });
            compareLine(l.number, &l.points, other == b.lines.end() ? nullptr : &other->points);
        }
        for (const CharLineSetting& l : b.lines) {
            if (std::none_of(a.lines.begin(), a.lines.end(),
                             [&l](const CharLineSetting& o) { return o.number == l.number; })) {
                compareLine(l.number, nullptr, &l.points);
            }
        }
    }
    // Display settings and labels.
    {
        const char* kind = InfoOf(Kind::kDisplay).name;
        for (const auto& f : kDisplaySettings) {
            if (f.get(a.display) != f.get(b.display)) {
                rows.push_back({kind, std::to_string(f.selector), f.key,
                                SettingValueText(f.hex, f.get(a.display)),
                                SettingValueText(f.hex, f.get(b.display))});
            }
        }
        // Labels are compared slot by slot over kDisplayLabelKeys, which must not be longer than
        // either label list.
        for (size_t i = 0; i < kDisplayLabelKeys.size(); ++i) {
            if (a.display.labels[i] != b.display.labels[i]) {
                rows.push_back({kind, "label" + std::to_string(i), kDisplayLabelKeys[i],
                                a.display.labels[i], b.display.labels[i]});
            }
        }
    }
    // The page files through their own difference.
    for (const auto& [kind, ca, cb] :
         {std::tuple{Kind::kLimitators, a.limitators.count, b.limitators.count},
          std::tuple{Kind::kMultiplexer, a.multiplexer.count, b.multiplexer.count}}) {
        // The channel counts are compared first, as their own row with the item "-".
        if (ca != cb) {
            rows.push_back(
                {InfoOf(kind).name, "-", "count", std::to_string(ca), std::to_string(cb)});
        }
    }
    // a's channels are laid into a device record (clamped as in ChannelDataOf) and compared with
    // the channels b's file lists.
    AddChanges(
        rows, Kind::kLimitators,
        limits::LmtsChanges(ChannelDataOf<link::LMTS_DATA>(a.limitators), b.limitators.channels),
        true);
    AddChanges(
        rows, Kind::kMultiplexer,
        limits::LmuxChanges(ChannelDataOf<link::LMUX_DATA>(a.multiplexer), b.multiplexer.channels),
        true);
    AddChanges(rows, Kind::kLogger, sdcard::LoggerChanges(a.logger, b.logger), true);
    {
        // a is planned over the base record with all-zero parameters. b is then planned over the
        // record and the parameters that a's plan produced, with a parameter a's plan left empty
        // taken as 0. The changes of that second plan are therefore the differences from a to b.
        const std::string base = netBase.empty() ? BlankNetRecord() : netBase;
        const std::array<int32_t, std::size(ethernet::kNetParameterKeys)> none{};
        const ethernet::NetConfigPlan pa =
            ethernet::PlanNetConfig(a.net, base, none, key, AnyRange);
        std::array<int32_t, std::size(ethernet::kNetParameterKeys)> aParameters{};
        for (size_t p = 0; p < aParameters.size(); ++p) {
            aParameters[p] = pa.parameters[p].value_or(0);
        }
        const ethernet::NetConfigPlan pb =
            ethernet::PlanNetConfig(b.net, pa.record, aParameters, key, AnyRange);
        AddChanges(rows, Kind::kEthernet, ethernet::NetConfigChanges(pb), false);
    }
    return rows;
}

// --- loading --------------------------------------------------------------------

LoadPlan PlanLoad(link::Odi& odi, const FolderRead& snapshot, const LoadOptions& options,
                  sdcard::CardJob& job) {
    // Reads the device first and returns with only `before` set when that read fails. A different
    // device type is always refused, and a different serial number is refused unless `otherDevice`
    // is set. Each setting is then either refused with a reason or queued only when it differs
    // from the device.
    LoadPlan plan;
    plan.before = ReadDeviceState(odi, options.userLevel, job);
    if (!plan.before.Ok()) {
        return plan;
    }
    const DeviceState& dev = plan.before.state;
    const Manifest& m = snapshot.manifest;
    const std::string manifestName(kManifestFileName);
    auto refuse = [&plan](Kind kind, size_t line, std::string key, std::string reason) {
        plan.errors.push_back({InfoOf(kind).file, {line, std::move(key), std::move(reason)}});
    };
    if (dev.system.deviceType != m.deviceType) {
        plan.errors.push_back({manifestName,
                               {0, "DeviceType",
                                "the snapshot is of a " + m.deviceType + "; this device is a " +
                                    dev.system.deviceType}});
        return plan;
    }
    if (dev.system.serialNumber != m.serialNumber && !options.otherDevice) {
        plan.otherSerial = true;
        plan.errors.push_back({manifestName,
                               {0, "SerialNumber",
                                "the snapshot is of serial number " + m.serialNumber +
                                    "; this device's is " + dev.system.serialNumber}});
        return plan;
    }
    const SnapshotContent& want = snapshot.content;
    const std::string levelText = std::to_string(options.userLevel);
    // The device's parameter list holds only those ReadDeviceState kept at this user level. A
    // parameter the snapshot holds outside that list is therefore refused, not skipped.
    for (const ParameterSetting& p : want.parameters) {
        const auto d = std::find_if(dev.parameters.begin(), dev.parameters.end(),
                                    [&p](const link::PARM_DATA& x) { return x.code == p.number; });
        const std::string name = "parameter " + std::to_string(p.number);
        if (d == dev.parameters.end()) {
            refuse(Kind::kParameters, 0, "Number",
                   name + " is not one this device lets user level " + levelText + " write");
        } else if (p.value < d->minimum || p.value > d->maximum) {
            refuse(Kind::kParameters, 0, "Value",
                   name + ": " + std::to_string(p.value) + " is outside " +
                       std::to_string(d->minimum) + ".." + std::to_string(d->maximum));
        } else if (p.value != d->value) {
            plan.parameters.push_back(p);
        }
    }
    for (const CharLineSetting& l : want.lines) {
        const auto d = std::find_if(dev.lines.begin(), dev.lines.end(),
                                    [&l](const link::CHAR_DATA& x) { return x.code == l.number; });
        const std::string name = "characteristic line " + std::to_string(l.number);
        if (d == dev.lines.end()) {
            refuse(Kind::kCharLines, 0, "Number",
                   name + " is not one this device lets user level " + levelText + " write");
        } else if (l.points.size() > d->maximumPoints) {
            refuse(Kind::kCharLines, 0, "Count",
                   name + ": " + std::to_string(l.points.size()) +
                       " points; the device's line holds " + std::to_string(d->maximumPoints));
        } else if (l.points != PointsOf(*d)) {
            CharLineSetting w = l;
            w.capacity = d->maximumPoints;
            plan.lines.push_back(std::move(w));
        }
    }
    // Indexes the device's display parameters by position, which ReadDeviceState guarantees by
    // failing unless every kDisplaySettings entry was read.
    for (size_t i = 0; i < std::size(kDisplaySettings); ++i) {
        const auto& f = kDisplaySettings[i];
        const link::PARM_DATA& d = dev.display[i];
        const int32_t v = want.display.parameters[i];
        if (v < d.minimum || v > d.maximum) {
            refuse(Kind::kDisplay, 0, f.key,
                   SettingValueText(f.hex, f.get(want.display)) + " is outside " +
                       SettingValueText(f.hex, d.minimum) + ".." +
                       SettingValueText(f.hex, d.maximum) + " of parameter " +
                       std::to_string(f.selector));
        } else if (v != d.value) {
            plan.displayParameters.emplace_back(i, v);
        }
    }
    for (size_t i = 0; i < dev.labels.size(); ++i) {
        if (want.display.labels[i] != dev.labels[i]) {
            plan.labels.emplace_back(i, want.display.labels[i]);
        }
    }
    auto keepErrors = [&plan](Kind kind, const std::vector<InputError>& errors) {
        for (const InputError& e : errors) {
            plan.errors.push_back({InfoOf(kind).file, e});
        }
    };
    // The device as its own snapshot would hold it: what a load changes is
    // decided on the same footing as what compare shows.
    const SnapshotContent now = ContentOf(FilesOf(dev, options.key, {})).content;
    const auto& files = snapshot.files;
    // The channel files are parsed again from the raw lines, against this device's channel counts,
    // so the errors of that parse are kept as refusals.
    const limits::ChannelFile<link::LMTS_CNL> lmts = limits::ReadLimitatorsFile(
        files[static_cast<size_t>(Kind::kLimitators)], dev.limitators.count);
    keepErrors(Kind::kLimitators, lmts.errors);
    const link::LMTS_DATA lmtsNow = ChannelDataOf<link::LMTS_DATA>(now.limitators);
    // A channel is queued only when LmtsChanges finds it differs from the device's current state.
    // Identical channels are left out of the load.
    for (const auto& [index, channel] : lmts.channels) {
        if (!limits::LmtsChanges(lmtsNow, {{index, channel}}).empty()) {
            plan.limitators.emplace_back(index, channel);
        }
    }
    const limits::ChannelFile<link::LMUX_CNL> lmux = limits::ReadMultiplexerFile(
        files[static_cast<size_t>(Kind::kMultiplexer)], dev.multiplexer.count);
    keepErrors(Kind::kMultiplexer, lmux.errors);
    const link::LMUX_DATA lmuxNow = ChannelDataOf<link::LMUX_DATA>(now.multiplexer);
    for (const auto& [index, channel] : lmux.channels) {
        if (!limits::LmuxChanges(lmuxNow, {{index, channel}}).empty()) {
            plan.multiplexer.emplace_back(index, channel);
        }
    }
    // The logger is parsed against the device's entry count. If the parse is clean and anything
    // differs, the whole entry list is queued, not single entries.
    const sdcard::LoggerConfigFile logger = sdcard::ReadLoggerConfigFile(
        files[static_cast<size_t>(Kind::kLogger)], static_cast<uint32_t>(dev.logger.size()));
    keepErrors(Kind::kLogger, logger.errors);
    if (logger.Ok() && !sdcard::LoggerChanges(now.logger, logger.entries).empty()) {
        plan.logger = logger.entries;
    }
    // Planned over the device's own record and parameters. The range callback reads each
    // parameter's limits from the live device, and a parameter that cannot be read gets no range.
    ethernet::NetConfigPlan net = ethernet::PlanNetConfig(
        want.net, dev.net.record, dev.net.parameters, options.key,
        [&odi](uint16_t number) -> std::optional<std::pair<int32_t, int32_t>> {
            const link::Reply<link::PARM_DATA> p = link::ParmRead(odi, number);
            if (!p.Ok() || p.code != number) {
                return std::nullopt;
            }
            return std::make_pair(p.minimum, p.maximum);
        });
    keepErrors(Kind::kEthernet, net.errors);
    for (const std::string& w : net.warnings) {
        plan.warnings.push_back(std::string(InfoOf(Kind::kEthernet).file) + ": " + w);
    }
    if (net.Ok() && !ethernet::NetConfigChanges(net).empty()) {
        plan.net = std::move(net);
    }
    // The change list is computed only for a plan without errors, comparing the device as its own
    // snapshot would hold it with the snapshot's content.
    if (plan.errors.empty()) {
        plan.changes = CompareContent(now, want, options.key, dev.net.record);
    }
    return plan;
}

bool LoadOutcome::Complete() const {
    // Complete means no error, no stop, a successful read back, no differences left against the
    // snapshot, and no item of any kind left unwritten.
    return error.empty() && !stopped && readBack && remaining.empty() &&
           std::all_of(kinds.begin(), kinds.end(),
                       [](const KindOutcome& k) { return k.notWritten.empty(); });
}

namespace {

std::vector<std::string> Texts(const std::vector<int>& numbers) {
    std::vector<std::string> out;
    for (const int n : numbers) {
        out.push_back(std::to_string(n));
    }
    return out;
}

}  // namespace

LoadOutcome ApplyLoad(link::Odi& odi, const FolderRead& snapshot, const LoadPlan& plan,
                      const LoadOptions& options, const std::string& backupParent,
                      std::string_view tool, sdcard::CardJob& job) {
    // Nothing is written for a refused plan. The backup is taken from the device state read when
    // the plan was made, before any write, and a failed backup also stops the load.
    LoadOutcome out;
    if (!plan.Ok()) {
        out.error = "the snapshot was refused; nothing written";
        return out;
    }
    const DeviceState& before = plan.before.state;
    const SaveResult backup = SaveDeviceState(backupParent, before, options.key, options.userLevel,
                                              tool, common::LocalNow());
    if (!backup.error.empty()) {
        out.error = "the backup cannot be written (" + backup.error + "); nothing written";
        return out;
    }
    out.backup = backup.path;

    QuietJob quiet(job);
    // The progress total counts one step per queued item, plus one for the logger and one for the
    // Ethernet settings. The logger and Ethernet kinds may step more than that, so `whole` clamps
    // its step.
    const int64_t total = static_cast<int64_t>(plan.parameters.size() + plan.lines.size() +
                                               plan.displayParameters.size() + plan.labels.size() +
                                               plan.limitators.size() + plan.multiplexer.size() +
                                               (plan.logger ? 1 : 0) + (plan.net ? 1 : 0));
    int64_t done = 0;
    job.ProgressBegin("Loading the snapshot", total);
    bool failed = false;
    // Runs one write unless an earlier one failed or a stop was asked for;
    // true when the device took it.
    auto write = [&](KindOutcome& k, const std::string& item, auto&& send) {
        // After a failure or a stop, every later item is still recorded as not written, but it is
        // not sent. `stopped` is set only for a stop seen before any failure.
        const bool go = !failed && !job.Stopping() && odi.Connected();
        out.stopped = out.stopped || (!failed && job.Stopping());
        const bool taken = go && send();
        failed = failed || (go && !taken);
        (taken ? k.written : k.notWritten).push_back(item);
        job.ProgressStep(++done);
    };

    KindOutcome parameters{Kind::kParameters, {}, {}};
    for (const ParameterSetting& p : plan.parameters) {
        write(parameters, std::to_string(p.number), [&] {
            return link::ParmWriteAccepted(odi, static_cast<uint16_t>(p.number),
                                           options.accessLevel, p.value);
        });
    }
    KindOutcome lines{Kind::kCharLines, {}, {}};
    for (const CharLineSetting& l : plan.lines) {
        write(lines, std::to_string(l.number), [&] {
            // Builds the line record from the plan: the device's capacity, the point count, and
            // each point put into `currentPoints` as x then y.
            link::CHAR_DATA c;
            c.code = l.number;
            c.maximumPoints = l.capacity;
            c.pointsInUse = static_cast<uint32_t>(l.points.size());
            for (const link::CharPoint& p : l.points) {
                link::PlPutLong(c.currentPoints, static_cast<uint32_t>(p.x));
                link::PlPutLong(c.currentPoints, static_cast<uint32_t>(p.y));
            }
            return link::CharWrite(odi, c, options.accessLevel) && LinkOk(odi);
        });
    }
    KindOutcome display{Kind::kDisplay, {}, {}};
    for (const auto& parameter : plan.displayParameters) {
        const auto& f = kDisplaySettings[parameter.first];
        const auto& value = parameter.second;
        write(display, f.key, [&] {
            return link::ParmWriteAccepted(odi, static_cast<uint16_t>(f.selector),
                                           options.accessLevel, value);
        });
    }
    for (const auto& label : plan.labels) {
        const auto i = label.first;
        const auto& text = label.second;
        write(display, kDisplayLabelKeys[i], [&] {
            return link::LabelWrite(odi, static_cast<uint16_t>(i), text).Ok() && odi.Connected();
        });
    }
    // The page loads write and read back a whole kind at once.
    auto whole = [&](Kind kind, bool wanted, const std::vector<std::string>& items, auto&& load) {
        // For a kind not wanted it returns an empty outcome that moves no progress. If an earlier
        // write failed or a stop was asked for, all of the kind's items are recorded as not
        // written. After a load, any unwritten item or a dropped link marks the load as failed.
        KindOutcome k{kind, {}, {}};
        if (!wanted) {
            return k;
        }
        const bool go = !failed && !job.Stopping() && odi.Connected();
        out.stopped = out.stopped || (!failed && job.Stopping());
        if (go) {
            load(k);
            failed = !k.notWritten.empty() || !odi.Connected();
        } else {
            k.notWritten = items;
        }
        // Progress moves by the item count, but at least by 1, and never past the total. Example:
        // a logger with 5 non-zero entries was counted as 1 in the total, so the step is clamped
        // to the total.
        done += static_cast<int64_t>(std::max<size_t>(items.size(), 1));
        job.ProgressStep(std::min(done, total));
        return k;
    };
    std::vector<std::string> channels;
    for (const auto& [index, c] : plan.limitators) {
        channels.push_back(std::to_string(index));
    }
    const KindOutcome lmts =
        whole(Kind::kLimitators, !plan.limitators.empty(), channels, [&](KindOutcome& k) {
            const common::LoadReport r = limits::LoadLimitators(odi, plan.limitators);
            k.written = Texts(r.written);
            k.notWritten = Texts(r.notWritten);
        });
    channels.clear();
    for (const auto& [index, c] : plan.multiplexer) {
        channels.push_back(std::to_string(index));
    }
    const KindOutcome lmux =
        whole(Kind::kMultiplexer, !plan.multiplexer.empty(), channels, [&](KindOutcome& k) {
            const common::LoadReport r = limits::LoadMultiplexer(odi, plan.multiplexer);
            k.written = Texts(r.written);
            k.notWritten = Texts(r.notWritten);
        });
    std::vector<std::string> entries;
    if (plan.logger) {
        for (size_t i = 0; i < plan.logger->size(); ++i) {
            if ((*plan.logger)[i].code != 0) {
                entries.push_back(std::to_string(i));
            }
        }
    }
    const KindOutcome logger =
        whole(Kind::kLogger, plan.logger.has_value(), entries, [&](KindOutcome& k) {
            const common::LoadReport r = sdcard::LoadLoggerEntries(odi, quiet, *plan.logger);
            k.written = Texts(r.written);
            k.notWritten = Texts(r.notWritten);
            // When the logger load reports nothing and the link is gone, "clear" is recorded as
            // not written. Without it, the kind would look untouched and Complete could not see
            // the failure.
            if (r.written.empty() && r.notWritten.empty() && !odi.Connected()) {
                k.notWritten = {"clear"};
            }
        });
    std::vector<std::string> keys;
    if (plan.net) {
        for (const common::SettingChange& c : ethernet::NetConfigChanges(*plan.net)) {
            keys.push_back(c.key);
        }
    }
    const KindOutcome net = whole(Kind::kEthernet, plan.net.has_value(), keys, [&](KindOutcome& k) {
        const ethernet::NetLoadReport r =
            ethernet::ApplyNetConfig(odi, options.accessLevel, *plan.net);
        k.written = r.written;
        k.notWritten = r.notWritten;
    });
    job.ProgressEnd();
    // Kinds with nothing recorded, either written or not written, are left out of the outcome.
    for (const KindOutcome& k : {parameters, lines, display, lmts, lmux, logger, net}) {
        if (!k.written.empty() || !k.notWritten.empty()) {
            out.kinds.push_back(k);
        }
    }
    // Without a link there is no read back, so `readBack` stays false and Complete is false.
    if (!odi.Connected()) {
        return out;
    }
    // What is on the device now: read whole again (also after a stop, which
    // this read does not heed), compared with the snapshot.
    QuietJob reading(job, false);
    // Reads the whole device again through the job that never stops. A failure here leaves
    // `readBack` false.
    const DeviceRead after = ReadDeviceState(odi, options.userLevel, reading);
    if (!after.Ok()) {
        return out;
    }
    out.readBack = true;
    const ContentRead now = ContentOf(FilesOf(after.state, options.key, {}));
    // `remaining` holds the differences still left between the device and the snapshot. An empty
    // list means the device now matches the snapshot.
    out.remaining =
        CompareContent(now.content, snapshot.content, options.key, after.state.net.record);
    return out;
}

}  // namespace mzt::snapshot
