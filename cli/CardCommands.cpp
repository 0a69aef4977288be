// mzt-cli commands on the SD card: the event log read-out, dumps of blocks
// and their write-back.
#include <filesystem>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "link/Commands.h"
#include "sdcard/Dump.h"
#include "sdcard/EventLog.h"

namespace mzt::cli {

// Reads the device's system data first; when it is not answered, the command ends with kExitDevice
// before the card is touched. The whole event ring is then read into the events work folder, named
// from the device's name parts.
int RunEvents(CommandIo& io, const NoArgs&) {
    link::Odi& odi = io.odi;
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, io.err)) {
        return kExitDevice;
    }
    // Passed on as offsetMinutes, together with the model number from the system data.
    const int32_t offset = DeviceStampOffset(odi);
    CliCardJob job(io.err);
    sdcard::ReadoutRequest q;
    q.folder = WorkFolders().events;
    q.wholeRing = true;
    q.device = NameParts(sys);
    q.offsetMinutes = offset;
    q.modelNumber = sys.modelNumber;
    return ReportReadout(io, job, sdcard::EventReadout(odi, job, q), "the event log");
}

// Takes exactly one operand, FIRST-LAST, with both numbers in 0..UINT32_MAX. For example, "10-20"
// gives first 10 and last 20; "20-10" and "15" are refused with the usage text.
bool ParseDump(std::string_view name, const Words& words, DumpArgs& args, Refusal& why) {
    CommandArgs a;
    if (!OperandsExactly(name, words, 1, {}, a, why)) {
        return false;
    }
    const std::string& range = a.operands[0];
    const size_t dash = range.find('-');
    int64_t first = 0;
    int64_t last = 0;
    if (dash == std::string::npos || !ParseDecimal(range.substr(0, dash), 0, UINT32_MAX, first) ||
        !ParseDecimal(range.substr(dash + 1), 0, UINT32_MAX, last) || first > last) {
        return UsageError(
            why,
            "'dump' needs FIRST-LAST, decimal block numbers with FIRST <= LAST: '" + range + "'");
    }
    // The casts cannot lose value, because both numbers were checked against the range
    // 0..UINT32_MAX.
    args.first = static_cast<uint32_t>(first);
    args.last = static_cast<uint32_t>(last);
    return true;
}

// Dumps one "CUST" region, from args.first to args.last, into the data work folder.
int RunDump(CommandIo& io, const DumpArgs& args) {
    link::Odi& odi = io.odi;
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, io.err)) {
        return kExitDevice;
    }
    CliCardJob job(io.err);
    const sdcard::DumpResult d = sdcard::DumpMemory(
        odi, job, {{"CUST", args.first, args.last, 0, 0}}, WorkFolders().data, NameParts(sys));
    // A refused range is bad input with nothing read, so the exit is kExitInput, not kExitDevice.
    if (d.refused) {
        // A range beyond the card: bad input, nothing read.
        io.err << "mzt-cli: dump: " << d.problem << "\n";
        return kExitInput;
    }
    // No file was made: the job log is shown and the exit is kExitDevice.
    if (!d.written) {
        job.ShowLog();
        return kExitDevice;
    }
    Field(io.out, "File", d.path);
    Field(io.out, "Blocks", static_cast<int64_t>(d.blocks));
    // A file exists but is partial. File and Blocks are already printed, yet the exit is still
    // kExitDevice.
    if (!d.ok) {
        io.KeepOutput();
        job.ShowLog();
        io.err << "mzt-cli: the dump was cut short" + job.StopText() +
                      "; the file is marked incomplete\n";
        return kExitDevice;
    }
    return kExitOk;
}

// Takes one operand, the dump file, and the optional flag --dry-run.
bool ParseRestore(std::string_view name, const Words& words, RestoreArgs& args, Refusal& why) {
    CommandArgs a;
    if (!OperandsExactly(name, words, 1, {{"--dry-run"}}, a, why)) {
        return false;
    }
    args.file = a.operands[0];
    args.dryRun = a.Has("--dry-run");
    return true;
}

int RunRestore(CommandIo& io, const RestoreArgs& args) {
    link::Odi& odi = io.odi;
    std::ostream& out = io.out;
    const link::Reply<link::SYST_DATA> sys = link::SysRead(odi);
    if (!Answered(odi, sys.read, io.err)) {
        return kExitDevice;
    }
    CliCardJob job(io.err);
    sdcard::WriteBackOptions o;
    o.dryRun = args.dryRun;
    o.backupFolder = WorkFolders().data;
    o.device = NameParts(sys);
    // The backup folder is made only for a real write; a failure here is not reported at this
    // point.
    if (!o.dryRun) {
        std::error_code ec;
        std::filesystem::create_directories(o.backupFolder, ec);
    }
    const sdcard::WriteBackResult w = sdcard::WriteBack(odi, job, args.file, o);
    // A refused file lists every DumpFileError on its own line and exits kExitInput, with nothing
    // written.
    if (w.refused) {
        for (const sdcard::DumpFileError& e : w.errors) {
            io.err << "mzt-cli: " << args.file << ": " << e.Text() << "\n";
        }
        io.err << "mzt-cli: nothing was written\n";
        return kExitInput;
    }
    // A problem with no block written and no failed block means the device failed before any
    // write, so nothing on the card changed.
    if (!w.problem.empty() && w.written.empty() && !w.failedBlock) {
        job.ShowLog();
        io.err << "mzt-cli: " << w.problem << "; nothing was written\n";
        return kExitDevice;
    }
    // A dry run prints each changed block as 8 hex digits, then the planned and changed counts,
    // and always exits kExitOk.
    if (args.dryRun) {
        for (uint32_t block : w.changed) {
            out << "Change=<block> Block=<" << common::HexDigits(block, 8) << ">\n";
        }
        Field(out, "Blocks", static_cast<int64_t>(w.planned));
        Field(out, "Changes", static_cast<int64_t>(w.changed.size()));
        return kExitOk;
    }
    Field(out, "Backup", w.backupPath);
    Field(out, "Changes", static_cast<int64_t>(w.changed.size()));
    Field(out, "Blocks", static_cast<int64_t>(w.blocksWritten));
    // Written and NotWritten give the block ranges, and Failed gives the block whose state is
    // unknown. For example, with blocks written and one failed block, the error line names the
    // written ranges and says that block is unknown.
    if (!w.ok) {
        // Blocks may have been written: the backup and the ranges say what.
        io.KeepOutput();
        job.ShowLog();
        Field(out, "Written", sdcard::BlockRangesText(w.written));
        if (w.failedBlock) {
            Field(out, "Failed", common::HexDigits(*w.failedBlock, 8));
        }
        Field(out, "NotWritten", sdcard::BlockRangesText(w.notWritten));
        io.err << "mzt-cli: the write-back is incomplete: "
               << (w.written.empty() ? std::string("no block")
                                     : "blocks " + sdcard::BlockRangesText(w.written))
               << " on the card as in the file"
               << (w.failedBlock ? ", block " + common::HexDigits(*w.failedBlock, 8) + " unknown"
                                 : std::string())
               << "\n";
        return kExitDevice;
    }
    return kExitOk;
}

}  // namespace mzt::cli
