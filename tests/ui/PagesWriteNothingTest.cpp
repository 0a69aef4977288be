// The whole program on the simulated controller: showing any page and
// letting it refresh for three main cycles writes nothing to the device
// (what counts as a write: tests/support/SimWrites.h).
#include <QCheckBox>
#include <QtTest>

#include <string>
#include <vector>

#include "app/ui/App.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/support/SimWrites.h"
#include "tests/ui/device_side.h"

using namespace mzt;

class PagesWriteNothingTest : public QObject {
    Q_OBJECT

  private slots:
    void everyPageForThreeCyclesWritesNothing_data() {
        QTest::addColumn<int>("page");
        const std::pair<int, const char*> pages[] = {
            {shell::kPageSystem, "system"},
            {shell::kPageDisplay, "display"},
            {shell::kPageFreqInputs, "frequency inputs"},
            {shell::kPageCurrentOutputs, "current outputs"},
            {shell::kPageGw1, "limit values 1"},
            {shell::kPageGw1 + 1, "limit values 2"},
            {shell::kPageGw1 + 2, "limit values 3"},
            {shell::kPageGw4, "limit values 4"},
            {shell::kPageWelcome, "welcome"},
            {shell::kPageIoCards, "I/O cards"},
            {shell::kPageParm, "parameters"},
            {shell::kPageErrors, "errors"},
            {shell::kPageFBus, "fieldbus"},
            {shell::kPageCardSlot, "card slots"},
            {shell::kPageCSub, "sub-module"},
            {shell::kPageSdCard, "SD card"},
            {shell::kPageDgrt, "integrators"},
            {shell::kPageLmts, "limitators"},
            {shell::kPageLMux, "multiplexer"},
        };
        for (const auto& [page, name] : pages) {
            QTest::newRow(name) << page;
        }
    }

    void everyPageForThreeCyclesWritesNothing() {
        QFETCH(int, page);
        test::ProgramInFolder program("pages-write-nothing",
                                      {{"MZT.ini", "[Config]\r\nLanguage=1\r\n"}});
        ui::App& app = program.App();
        QVERIFY(uitest::Settle(app));
        QTRY_VERIFY_WITH_TIMEOUT(uitest::OnDevice(app, [&] { return app.Shell()->UiConnected(); }),
                                 uitest::kHangMs);
        // The system page sets the device clock when it is entered while
        // "Automatic" is checked (as it is at program start): a write the
        // user asked for. Unchecked here, showing a page writes nothing.
        QCheckBox* autoSync = program.Window()->findChild<QCheckBox*>("CBX_RDV0AutoSync");
        QVERIFY(autoSync != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(autoSync->isEnabled(), uitest::kHangMs);
        autoSync->click();
        QVERIFY(uitest::Settle(app));
        QTRY_VERIFY_WITH_TIMEOUT(!autoSync->isChecked(), uitest::kHangMs);
        uitest::OnDevice(app, [&] {
            app.Shell()->SetExpertMode(true);
            program.Device().ClearLog();
            app.Shell()->ShowPage(page, true);
            return true;
        });
        // Three cycles: each reads the system status once.
        QTRY_VERIFY_WITH_TIMEOUT(
            uitest::OnDevice(app,
                             [&] {
                                 size_t n = 0;
                                 for (const sim::SimLogEntry& e : program.Device().Log()) {
                                     n += e.name == "SysStatus" ? 1 : 0;
                                 }
                                 return n >= 4;
                             }),
            uitest::kHangMs);
        QVERIFY(uitest::Settle(app));
        const std::vector<std::string> writes =
            uitest::OnDevice(app, [&] { return test::Writes(program.Device().Log()); });
        std::string names;
        for (const std::string& w : writes) {
            names += w + " ";
        }
        QVERIFY2(writes.empty(), names.c_str());
    }
};

QTEST_MAIN(PagesWriteNothingTest)
#include "PagesWriteNothingTest.moc"
