// The chart of a logger recording of 8 signals x 100,000 samples: time from
// reading the file to the first painted chart, and the time of a zoom to a
// tenth of the recording and back (each painted). Targets: under 1 s to the
// first paint, under 100 ms per zoom.
//
// A timed program, not a test: it prints figures and never fails on them.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Format.h"
#include "common/TaggedFile.h"
#include "sdcard/ui/LoggerChartView.h"

using namespace mzt;

namespace {

constexpr int kSignals = 8;
constexpr int kSamples = 100000;

// A logger data file as the read-out writes it: one record per second, all
// eight signals in each.
std::vector<std::string> Recording() {
    const std::string rule = common::RuleLine();
    std::vector<std::string> l = {"FileType=<QMT_LoggerData>",
                                  rule,
                                  "READ DLOG_A data bench",
                                  "FileType=<QMT_LoggerData>",
                                  rule,
                                  "Section=<SIGNAL_FILTER>",
                                  rule,
                                  "Section=<SIGNAL_DATA>"};
    l.reserve(kSamples + 40);
    for (int i = 0; i < kSamples; ++i) {
        const int day = i / 86400;
        const int s = i % 86400;
        std::string line = "2026-01-" + common::IntText(1 + day, 2, true) + " " +
                           common::IntText(s / 3600, 2, true) + ":" +
                           common::IntText(s / 60 % 60, 2, true) + ":" +
                           common::IntText(s % 60, 2, true) + ",0";
        for (int k = 0; k < kSignals; ++k) {
            line += "," + std::to_string((i * (k + 1)) % 5000 + 1000 * k);
        }
        l.push_back(std::move(line));
    }
    l.push_back(rule);
    l.push_back("Section=<SIGNAL_SOURCES>");
    for (int k = 0; k < kSignals; ++k) {
        l.push_back("Index=<" + std::to_string(k) + "> Code=<" +
                    common::HexDigits(0x40100000 + k, 8) + "> Label=<Signal " + std::to_string(k) +
                    "> Trigger=<time>");
    }
    l.push_back(rule);
    l.push_back("Section=<EOF>");
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("LOGDATA_bench.txt"));
    common::WriteLines(path.toStdString(), Recording());

    QElapsedTimer t;
    t.start();
    ui::LoggerChartView view;
    view.resize(1200, 700);
    if (!view.openFile(path)) {
        std::printf("cannot open the recording\n");
        return 1;
    }
    view.show();
    QImage first = view.grab().toImage();
    const double firstPaintMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const size_t firstPoints = view.drawnPoints();

    double worstZoomMs = 0;
    double sumZoomMs = 0;
    const int rounds = 10;
    for (int i = 0; i < rounds; ++i) {
        t.restart();
        const double from = kSamples * 0.05 * i;
        view.zoomTo(from, from + kSamples / 10.0);
        view.grab();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        worstZoomMs = std::max(worstZoomMs, ms);
        sumZoomMs += ms;
        t.restart();
        view.resetZoom();
        view.grab();
        const double back = static_cast<double>(t.nsecsElapsed()) / 1e6;
        worstZoomMs = std::max(worstZoomMs, back);
        sumZoomMs += back;
    }
    std::printf("logger chart: %d signals x %d samples\n", kSignals, kSamples);
    std::printf(
        "  first paint (read, parse, thin, paint): %.1f ms (target < 1000 ms), %zu points drawn\n",
        firstPaintMs, firstPoints);
    std::printf("  zoom and paint: mean %.1f ms, worst %.1f ms (target < 100 ms)\n",
                sumZoomMs / (2 * rounds), worstZoomMs);
    (void)first;
    return 0;
}
