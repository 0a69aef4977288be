// The frequency input, current output, card slot and characteristic line
// pages in the whole program on the simulated controller, in both
// languages: captions from the dictionary, live values that follow the
// device, and an edit made with keys that reaches the device and comes back.
// With MZT_SCREENSHOTS set to a folder, each page is saved there as PNG.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

#include "app/ui/App.h"
#include "pages/CardSlotsPage.h"
#include "pages/ui/BoundLineEdit.h"
#include "pages/ui/CardSlotsPageWidget.h"
#include "pages/ui/CurrentOutputsPageWidget.h"
#include "pages/ui/DisplayPageWidget.h"
#include "pages/ui/FreqInputsPageWidget.h"
#include "pages/ui/ParametersPageWidget.h"
#include "shell/PageTable.h"
#include "shell/ui/MainWindow.h"
#include "sim/SimController.h"
#include "sim/SimParameters.h"
#include "tests/support/ProgramInFolder.h"
#include "tests/support/SimWrites.h"
#include "tests/ui/device_side.h"

// The simulator's `slots` member meets Qt's keyword: included last, without
// the keyword, and the test class below says Q_SLOTS.
#undef slots
#include "sim/SimCards.h"

using namespace mzt;

namespace {

void Shoot(ui::MainWindow* w, const QString& name) {
    const QByteArray folder = qgetenv("MZT_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QVERIFY(w->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name));
    }
}

void ShowPage(test::ProgramInFolder& program, int page) {
    shell::Shell* shell = program.App().Shell();
    uitest::OnDevice(program.App(), [shell, page] {
        shell->SetExpertMode(true);
        shell->ShowPage(page, true);
        return true;
    });
    QVERIFY(uitest::Settle(program.App()));
}

struct Texts {
    QString output1, source, freqA, fixed, measuring, lang, display1, label, contrast;
};

// Pixels of the LCD copy in the lit colour.
int LitPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

class DevicePagesTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void pagesInBothLanguages_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 1;
        QTest::newRow("German") << 0;
    }

    void pagesInBothLanguages() {
        QFETCH(int, language);
        const Texts t = language == 1 ? Texts{"Port 9 (Current output 1)",
                                              "Source",
                                              "Port 1 (freq. input A)",
                                              "Fixed falue",
                                              "Measuring input",
                                              "en",
                                              "Display (Line 1)",
                                              "Label",
                                              "Contrast"}
                                      : Texts{"Port 9 (Stromausgang 1)",
                                              "Quelle",
                                              "Port 1 (Frequenzeingang A)",
                                              "Festwert",
                                              "Messeingang",
                                              "de",
                                              "Anzeige (Zeile 1)",
                                              "Beschriftung",
                                              "Kontrast"};
        test::ProgramInFolder program("mzt-device-pages",
                                      {{"MZT.ini", QByteArray("[Config]\r\nLanguage=") +
                                                       QByteArray::number(language) + "\r\n"}});
        ui::MainWindow* w = program.Window();
        w->resize(1100, 720);
        QTRY_COMPARE_WITH_TIMEOUT(w->statusPanel(0)->text(), QStringLiteral("Link"), 5000);

        // Current outputs: output 1 follows FreqA, output 2 holds 12 mA.
        ShowPage(program, shell::kPageCurrentOutputs);
        ui::CurrentOutputsPageWidget* current = w->pageWidget<ui::CurrentOutputsPageWidget>();
        const auto& out1 = current->group(0);
        QTRY_COMPARE_WITH_TIMEOUT(out1.source->currentText(), QStringLiteral("FreqA"), 5000);
        QCOMPARE(out1.box->title(), t.output1);
        QCOMPARE(out1.captions.at(2)->text(), t.source);
        QCOMPARE(current->group(1).source->currentText(), t.fixed);
        QCOMPARE(current->group(1).fixed->text(), QStringLiteral("12.000"));
        QTRY_VERIFY_WITH_TIMEOUT(out1.output->text().contains(QLatin1Char('.')), 5000);
        QVERIFY(!out1.actual->text().isEmpty());
        QVERIFY(!out1.loadImage->isVisible());
        Shoot(w, QStringLiteral("current-outputs-%1.png").arg(t.lang));

        // Display: both lines with their live values, the label of modes 0
        // and 1, the sliders and the LCD copy drawn from the device.
        ShowPage(program, shell::kPageDisplay);
        ui::DisplayPageWidget* display = w->pageWidget<ui::DisplayPageWidget>();
        QTRY_COMPARE_WITH_TIMEOUT(display->sourceChooser(0)->currentText(), QStringLiteral("FreqA"),
                                  5000);
        QCOMPARE(display->sourceChooser(1)->currentText(), QStringLiteral("RpmA"));
        QCOMPARE(display->lineGroup(0)->title(), t.display1);
        QCOMPARE(display->caption(0x00170021)->text(), t.label);
        QCOMPARE(display->caption(0x00170025)->text(), t.contrast);
        QTRY_VERIFY_WITH_TIMEOUT(!display->value(0)->text().isEmpty(), 5000);
        QCOMPARE(display->unit(0)->text(), QStringLiteral("Hz"));
        QCOMPARE(display->unit(1)->text(), QStringLiteral("rpm"));
        QVERIFY(display->label(0)->isVisible());
        QVERIFY(!display->label(1)->isVisible());
        QVERIFY(!display->label(0)->text().isEmpty());
        QCOMPARE(display->contrastText()->text(), QStringLiteral("(32)"));
        QCOMPARE(display->contrast()->value(), 63 - 32);
        QTRY_VERIFY_WITH_TIMEOUT(LitPixels(display->lcd()->image()) > 100, 5000);
        Shoot(w, QStringLiteral("display-%1.png").arg(t.lang));

        // Showing the pages and their refreshes write nothing (the clock
        // set at connection, with "Automatic" checked, lies before).
        sim::SimController& sim = program.Device();
        const size_t mark = uitest::OnDevice(program.App(), [&sim] { return sim.Log().size(); });
        const auto writes = [&program, &sim, mark] {
            return uitest::OnDevice(program.App(),
                                    [&sim, mark] { return test::Writes(sim.Log(), mark).size(); });
        };
        ShowPage(program, shell::kPageFreqInputs);
        QTest::qWait(300);
        ShowPage(program, shell::kPageDisplay);
        QTest::qWait(300);
        ShowPage(program, shell::kPageCurrentOutputs);
        QTest::qWait(300);
        QCOMPARE(writes(), size_t{0});

        // A load too high on output 1: the warning and its picture.
        uitest::OnDevice(program.App(), [&sim] {
            sim.Cards().slots[8].loadTooHigh = true;
            return true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(out1.loadImage->isVisible() && out1.load->isVisible(), 5000);
        QVERIFY(!out1.loadImage->pixmap().isNull());
        Shoot(w, QStringLiteral("current-outputs-load-%1.png").arg(t.lang));
        uitest::OnDevice(program.App(), [&sim] {
            sim.Cards().slots[8].loadTooHigh = false;
            return true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!out1.loadImage->isVisible(), 5000);

        // From typed with keys goes to y of point 0 of line 4808 and comes back.
        if (language == 1) {
            w->activateWindow();
            out1.from->setFocus();
            out1.from->selectAll();
            QTest::keyClicks(out1.from, QStringLiteral("1500"));
            QVERIFY(uitest::Settle(program.App()));
            QCOMPARE(out1.from->palette().color(QPalette::Base), QColor(Qt::red));
            QTest::keyClick(out1.from, Qt::Key_Return);
            QVERIFY(uitest::Settle(program.App()));
            sim::SimController& device = program.Device();
            const uint32_t y = uitest::OnDevice(program.App(), [&device] {
                return device.Parameters().FindLine(4808)->points.at(0).second;
            });
            QCOMPARE(y, 150000u);
            QTRY_COMPARE_WITH_TIMEOUT(out1.from->text(), QStringLiteral("1500"), 5000);
            QVERIFY(out1.from->palette().color(QPalette::Base) != QColor(Qt::red));
        }

        // Frequency inputs in operating mode 1: groups A and B.
        ShowPage(program, shell::kPageFreqInputs);
        ui::FreqInputsPageWidget* freq = w->pageWidget<ui::FreqInputsPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(freq->groupA()->isVisible() && freq->groupB()->isVisible(), 5000);
        QVERIFY(!freq->groupQuad()->isVisible());
        QCOMPARE(freq->groupA()->title(), t.freqA);
        QCOMPARE(freq->sourceChooser(0)->currentText(), t.measuring);
        QTRY_VERIFY_WITH_TIMEOUT(!freq->live(2)->text().isEmpty(), 5000);
        QCOMPARE(freq->edit(pages::kFreqPolesA)->text(), QStringLiteral("2"));
        Shoot(w, QStringLiteral("freq-inputs-%1.png").arg(t.lang));

        // Operating mode 3: the quadrature group alone, with the track states.
        uitest::OnDevice(program.App(), [&sim] {
            sim.Parameters().Find(6070)->value = 3;
            return true;
        });
        ShowPage(program, shell::kPageSystem);
        ShowPage(program, shell::kPageFreqInputs);
        QTRY_VERIFY_WITH_TIMEOUT(freq->groupQuad()->isVisible(), 5000);
        QVERIFY(!freq->groupA()->isVisible() && !freq->groupB()->isVisible());
        QVERIFY(freq->caption(0x00110006)->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!freq->live(0)->text().isEmpty(), 5000);
        QCOMPARE(freq->edit(pages::kFreqGateTime)->text(), QStringLiteral("1.0"));
        Shoot(w, QStringLiteral("freq-inputs-quadrature-%1.png").arg(t.lang));

        // Card slots: three slots side by side.
        ShowPage(program, shell::kPageCardSlot);
        ui::CardSlotsPageWidget* cardSlots = w->pageWidget<ui::CardSlotsPageWidget>();
        QCOMPARE(cardSlots->chooser(2)->currentText(), QStringLiteral("SLOT #8 (OUT 0)"));
        QTRY_VERIFY_WITH_TIMEOUT(
            cardSlots->text(0, pages::kSlotSerial)->text().startsWith(QStringLiteral("X01.07/")),
            5000);
        QTRY_VERIFY_WITH_TIMEOUT(!cardSlots->text(2, pages::kSlotFixVal)->text().isEmpty(), 5000);
        Shoot(w, QStringLiteral("card-slots-%1.png").arg(t.lang));

        // The characteristic line panel of the Parameters page.
        ShowPage(program, shell::kPageParm);
        pages::ParametersPage* parameters = w->pageModel<pages::ParametersPage>();
        QTRY_VERIFY_WITH_TIMEOUT(
            uitest::OnDevice(program.App(), [parameters] { return !parameters->TreeEmpty(); }),
            10000);
        uitest::OnDevice(program.App(), [parameters] {
            return parameters->ShowObject(pages::kCharLineKeyBase + 1);
        });
        QVERIFY(uitest::Settle(program.App()));
        ui::ParametersPageWidget* page = w->pageWidget<ui::ParametersPageWidget>();
        QTRY_VERIFY_WITH_TIMEOUT(page->charLinePanel()->isVisible(), 5000);
        QCOMPARE(page->lineTable()->columnCount(), 17);
        QCOMPARE(page->linePointsLabel()->text(), QStringLiteral("Points=3(16)"));
        QCOMPARE(page->validPointsChooser()->currentText(), QStringLiteral("3"));
        Shoot(w, QStringLiteral("char-line-%1.png").arg(t.lang));
    }
};

QTEST_MAIN(DevicePagesTest)
#include "DevicePagesTest.moc"
