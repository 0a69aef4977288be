#include "sdcard/Dump.h"

#include <fstream>

#include "common/Format.h"
#include "link/CommandsSdCard.h"
#include "link/CommandsSystem.h"
#include "link/IntelHex.h"
#include "sdcard/SdCard.h"

namespace mzt::sdcard {

namespace {

using common::HexDigits;

constexpr size_t kRecordBytes = 32;
constexpr int kAdaptHeaderTries = 15;

uint64_t BaseOf(uint32_t block) {
    return (static_cast<uint64_t>(block) * kBlockBytes) & ~uint64_t{0xFFFF};
}

std::string Remark(std::string_view text) {
    return ";" + std::string(text);
}

}  // namespace

std::vector<uint32_t> SpanBlocks(const DumpSpan& span) {
    std::vector<uint32_t> blocks;
    if (span.first <= span.last) {
        blocks.reserve(span.last - span.first + 1);
        for (uint64_t b = span.first; b <= span.last; ++b) {
            blocks.push_back(static_cast<uint32_t>(b));
        }
        return blocks;
    }
    const bool inRing = span.ringFirst <= span.ringLast && span.ringFirst <= span.last &&
                        span.first <= span.ringLast && span.ringFirst != span.ringLast;
    if (!inRing) {
        return blocks;
    }
    for (uint64_t b = span.first; b <= span.ringLast; ++b) {
        blocks.push_back(static_cast<uint32_t>(b));
    }
    for (uint64_t b = span.ringFirst; b <= span.last; ++b) {
        blocks.push_back(static_cast<uint32_t>(b));
    }
    return blocks;
}

std::vector<std::string> BlockRecords(uint32_t block, std::string_view data,
                                      std::optional<uint64_t> previousBase) {
    std::vector<std::string> lines;
    const uint64_t base = BaseOf(block);
    if (!previousBase || *previousBase != base) {
        lines.push_back(
            link::HexAddressRecord(static_cast<uint32_t>(base), static_cast<uint32_t>(base >> 32)));
    }
    const uint64_t address = static_cast<uint64_t>(block) * kBlockBytes;
    for (size_t at = 0; at + kRecordBytes <= data.size() && at < kBlockBytes; at += kRecordBytes) {
        lines.push_back(link::HexRecordEncode(static_cast<uint32_t>((address + at) & 0xFFFF),
                                              link::kHexData, data.substr(at, kRecordBytes)));
    }
    return lines;
}

bool DumpRange(link::Odi& odi, CardJob& job, const DumpSpan& span, common::LineFileWriter& out,
               uint64_t& blocksRead) {
    const common::DateTime now = common::LocalNow();
    bool ok = out.WriteLine(";READ SDC MEMORY data (" + span.name + ") " +
                            common::DateTimeText(now, '-', '/', ':')) &&
              out.WriteLine(";Range=<" + HexDigits(span.first, 8) + "..." +
                            HexDigits(span.last, 8) + ">") &&
              out.WriteLine(common::RuleLine(true));
    const std::vector<uint32_t> blocks = SpanBlocks(span);
    if (blocks.empty()) {
        job.Log("range error(" + span.name + ")");
        ok = false;
    }
    if (ok) {
        job.ProgressBegin("Reading SDC", static_cast<int64_t>(blocks.size()) - 1);
        ServeThrottle serve(job);
        std::optional<uint64_t> base;
        for (size_t i = 0; i < blocks.size() && ok; ++i) {
            if (job.Stopping()) {
                ok = false;
                break;
            }
            const uint32_t b = blocks[i];
            job.ShowBlock(b);
            serve.Tick([&] { job.ProgressStep(static_cast<int64_t>(i)); });
            const link::Bytes answer = link::SdcBlockRead(odi, b);
            ++blocksRead;
            if (answer.size() < link::SDC_BLOCK::kAnswerSize) {
                job.Log("read data error(" + std::to_string(answer.size()) + ") " +
                        common::HexOf(answer));
                ok = false;
                break;
            }
            const std::string_view data = std::string_view(answer).substr(2, kBlockBytes);
            for (const std::string& line : BlockRecords(b, data, base)) {
                ok = ok && out.WriteLine(line);
            }
            base = BaseOf(b);
        }
        job.ProgressEnd();
    }
    return out.WriteLine(common::RuleLine(true)) && ok;
}

DumpResult DumpMemory(link::Odi& odi, CardJob& job, const std::vector<DumpSpan>& spans,
                      const std::string& folder, const common::DeviceNameParts& device,
                      const common::WrittenFileFn& onWritten) {
    DumpResult result;
    const uint64_t startMs = job.NowMs();
    result.path = common::OutputFileName("SDC_DUMP", folder, ".txt", device, common::LocalNow());
    common::LineFileWriter out(onWritten);
    if (!out.Create(result.path)) {
        job.Log("cannot create " + result.path);
        return result;
    }
    result.written = true;
    bool ok =
        out.WriteLine(common::HeaderLine(kDumpFileType)) && out.WriteLine(common::RuleLine(true));
    for (const DumpSpan& span : spans) {
        if (!ok) {
            break;
        }
        ok = DumpRange(odi, job, span, out, result.blocks);
        const std::string key = span.name == "CUST"   ? "cust"
                                : span.name == "ELOG" ? "elog"
                                                      : "dlog";
        job.Log(key + "=<" + (ok ? "True" : "False") + ">");
    }
    out.WriteLine(link::HexEndRecord());
    out.WriteLine(common::RuleLine(true));
    out.WriteLine("sectors=<" + std::to_string(result.blocks) + ">");
    out.WriteLine(Remark("duration=<" +
                         common::DurationText(static_cast<uint32_t>(job.NowMs() - startMs)) + ">"));
    out.WriteLine(common::RuleLine(true));
    out.WriteLine("");
    if (!ok) {
        out.WriteLine(Remark(kDumpErrorsLine));
    }
    result.ok = out.Close() && ok;
    return result;
}

WriteBackResult WriteBack(link::Odi& odi, CardJob& job, const std::string& path) {
    WriteBackResult result;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || !common::HasFileType(line, kDumpFileType)) {
        job.Log("readFile=<" + path + "> is no " + std::string(kDumpFileType) + " file");
        result.refused = true;
        return result;
    }
    in.seekg(0, std::ios::end);
    const int64_t size = static_cast<int64_t>(in.tellg());
    in.seekg(0);
    const uint64_t startMs = job.NowMs();

    link::CtlPrepare(odi);
    link::SysMaintenance(odi, true);
    link::SdcLogRun(odi, false);
    job.Log(common::RuleLine());
    job.Log("readFile=<" + path + ">");
    job.Log("fileSize=<" + std::to_string(size) + ">");
    job.ProgressBegin("Writing SDC", size > 0 ? size - 1 : 0);

    bool ok = true;
    uint64_t base = 0;
    uint32_t block = 0;
    std::string pending;
    int64_t bytesRead = 0;
    ServeThrottle serve(job);
    const auto flush = [&]() {
        if (pending.empty()) {
            return true;
        }
        if (!odi.Config().Connected) {
            job.Log("link lost before block " + HexDigits(block, 8));
            return false;
        }
        const int32_t written =
            link::SdcBlockWrite(odi, block, std::string_view(pending).substr(0, kBlockBytes));
        if (written != 0 || !odi.Config().Connected) {
            job.Log("writeBlock(" + HexDigits(block, 8) + ") result=<" + std::to_string(written) +
                    ">");
            return false;
        }
        ++result.blocksWritten;
        pending.clear();
        return true;
    };
    while (ok && !job.Stopping() && std::getline(in, line)) {
        bytesRead += static_cast<int64_t>(line.size()) + 1;
        serve.Tick([&] { job.ProgressStep(bytesRead); });
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] != ':') {
            continue;
        }
        const link::HexRecord rec = link::HexRecordDecode(line);
        if (rec.error != link::kHexOk) {
            job.Log("iHexError=<" + std::to_string(rec.error) + "> line=" + line);
            ok = false;
            break;
        }
        const std::string_view data = std::string_view(rec.rest).substr(0, rec.count);
        if (rec.type == link::kHexAddress64) {
            ok = flush();
            base = 0;
            for (size_t i = 0; i < data.size() && i < 8; ++i) {
                base |= static_cast<uint64_t>(static_cast<uint8_t>(data[i])) << (8 * i);
            }
        } else if (rec.type == link::kHexData) {
            if (pending.empty()) {
                block = static_cast<uint32_t>((base + static_cast<uint64_t>(rec.address)) /
                                              kBlockBytes);
            }
            pending.append(data);
            if (pending.size() >= kBlockBytes) {
                ok = flush();
            }
        } else if (rec.type == link::kHexEndOfFile) {
            break;  // a whole dump ends here
        } else {
            job.Log("IllegalCmd=<" + HexDigits(static_cast<uint32_t>(rec.type), 2) + ">");
            ok = false;
        }
    }
    if (job.Stopping()) {
        ok = false;
    }
    job.ProgressEnd();
    if (odi.Config().Connected) {
        odi.OdiSetHeaderTries(kAdaptHeaderTries);
        const int32_t adapted = link::SdcAdapt(odi);
        job.Log("adaptSDCardSN=<" + std::to_string(adapted) + ">");
        ok = ok && adapted == 0;
    } else {
        ok = false;
    }
    link::SysMaintenance(odi, false);
    job.Log(common::RuleLine());
    if (!ok) {
        job.Log(std::string(kDumpErrorsLine));
    }
    job.Log("sectors=<" + std::to_string(result.blocksWritten) + ">");
    job.Log("duration=<" + common::DurationText(static_cast<uint32_t>(job.NowMs() - startMs)) +
            ">");
    job.Log("");
    result.ok = ok && odi.Config().Connected;
    return result;
}

}  // namespace mzt::sdcard
