// Feeds arbitrary text to the readers of a snapshot's own files (parameters,
// characteristic lines, display, manifest): none may crash, a refused file
// yields no content, and what is accepted keeps the limits the readers
// promise. The first byte picks the reader; a good item line comes first,
// so that a file refused further on has content it must not hand out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/TaggedFile.h"
#include "link/CommandsSystem.h"
#include "snapshot/SnapshotFiles.h"

namespace {

std::vector<std::string> Headed(std::vector<std::string> head,
                                const std::vector<std::string>& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace mzt::snapshot;
    if (size == 0) {
        return 0;
    }
    const std::vector<std::string> lines = mzt::common::SplitLines(
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    switch (data[0] & 3) {
        case 0:
            for (const auto& l : {lines, Headed({"FileType=<QMT_Parameters>", "count=<2>",
                                                 "Number=<3815> Value=<60>"},
                                                lines)}) {
                const ParametersFile f = ReadParametersFile(l);
                Check(f.Ok() || f.parameters.empty());
            }
            break;
        case 1:
            for (const auto& l : {lines, Headed({"FileType=<QMT_CharLines>", "count=<2>",
                                                 "Number=<4800> PointCount=<1> Points=<1,2>"},
                                                lines)}) {
                const CharLinesFile f = ReadCharLinesFile(l);
                Check(f.Ok() || f.lines.empty());
                for (const CharLineSetting& c : f.lines) {
                    for (const mzt::link::CharPoint& p : c.points) {
                        Check(p.x >= kLowestCoordinate && p.y >= kLowestCoordinate);
                    }
                }
            }
            break;
        case 2:
            for (const auto& l : {lines, Headed({"FileType=<QMT_Display>", "Label=<A>"}, lines)}) {
                const DisplayFile f = ReadDisplayFile(l);
                Check(f.Ok() || f.display == DisplaySettings{});
                for (const std::string& label : f.display.labels) {
                    Check(label.size() <= mzt::link::kLabelSize);
                }
            }
            break;
        default:
            for (const auto& l :
                 {lines, Headed({"FileType=<QMT_DeviceSnapshot>",
                                 "File=<A.txt> SHA256=<" + std::string(64, 'a') + ">"},
                                lines)}) {
                const ManifestRead m = ReadManifest(l);
                for (const ManifestFile& f : m.manifest.files) {
                    Check(f.name.find('/') == std::string::npos && f.name != ".." &&
                          f.sha256.size() == 64);
                }
            }
            break;
    }
    return 0;
}
