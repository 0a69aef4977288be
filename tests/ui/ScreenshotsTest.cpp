// mzt --simulate --screenshots DIR run as a program: every page of the
// simulated controller in both languages ends up as a PNG of the window, its
// panel drawn and whole, its name saying what it takes to see it; and a folder that
// cannot be written ends the run with a message and a failure code.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Below this share of drawn pixels a panel counts as blank (the emptiest
// page, the welcome screen, draws about 3 %).
constexpr double kDrawnShare = 0.01;

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunProgram(const QString& workDir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MZT_WINDOW_PROGRAM), args);
    Run r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Settings whose discovery target is loopback: whatever the program does,
// it sends nothing past this machine.
void WriteLoopbackSettings(const QString& workDir) {
    QFile ini(QDir(workDir).filePath(QStringLiteral("MZT.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[TcpIp]\r\nTarget=127.0.0.1\r\n");
}

// The place of the page's panel that the tour wrote into the picture.
QRect PanelOf(const QImage& image) {
    const QStringList parts = image.text(QStringLiteral("Panel")).split(QLatin1Char(','));
    if (parts.size() != 4) {
        return {};
    }
    return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()};
}

// Share of the pixels in `area` (every second one each way) that differ
// from its most common colour: 0 for a panel with nothing drawn on it.
double DrawnShare(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++counts[image.pixel(x, y)];
            ++total;
        }
    }
    int most = 0;
    for (const int n : counts) {
        most = std::max(most, n);
    }
    return total == 0 ? 0.0 : 1.0 - static_cast<double>(most) / total;
}

}  // namespace

class ScreenshotsTest : public QObject {
    Q_OBJECT
  private slots:
    void everyShownPageInBothLanguages() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString shots = work.filePath(QStringLiteral("shots"));
        WriteLoopbackSettings(work.path());
        const Run r = RunProgram(
            work.path(), {QStringLiteral("--simulate"), QStringLiteral("--screenshots"), shots});
        QVERIFY2(r.exitCode == 0, r.err.constData());

        const QStringList files =
            QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QSet<QString> german;
        QSet<QString> english;
        for (const QString& f : files) {
            QVERIFY2(QRegularExpression(QStringLiteral("^page\\d\\d-[a-z0-9-]+-(de|en)\\.png$"))
                         .match(f)
                         .hasMatch(),
                     qPrintable(f));
            (f.endsWith(QLatin1String("-de.png")) ? german : english).insert(f.left(f.size() - 7));
            QFile raw(QDir(shots).filePath(f));
            QVERIFY(raw.open(QIODevice::ReadOnly));
            QVERIFY2(raw.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8), qPrintable(f));
            const QImage image(QDir(shots).filePath(f));
            QVERIFY2(!image.isNull(), qPrintable(f));
            QVERIFY2(image.width() >= 640 && image.height() >= 480, qPrintable(f));
            // The page itself is drawn, not only the tab row around it.
            const QRect panel = PanelOf(image);
            QVERIFY2(panel.width() >= 400 && panel.height() >= 200, qPrintable(f));
            QVERIFY2(image.rect().contains(panel), qPrintable(f));
            const double drawn = DrawnShare(image, panel);
            QVERIFY2(drawn > kDrawnShare,
                     qPrintable(QStringLiteral("%1: %2 of the panel drawn").arg(f).arg(drawn)));
            // The whole page, not the part a scroll area shows.
            QVERIFY2(image.text(QStringLiteral("Whole")) == QStringLiteral("yes"), qPrintable(f));
        }
        QCOMPARE(german, english);
        // Every page of the simulated controller, and the welcome screen;
        // the name says what it takes to see the page in the window.
        const QSet<QString> expected = {"page00-system",
                                        "page01-display",
                                        "page02-frequency-inputs",
                                        "page03-current-outputs",
                                        "page04-limit-value-1",
                                        "page05-limit-value-2",
                                        "page06-limit-value-3",
                                        "page07-limit-value-4",
                                        "page08-welcome",
                                        "page09-io-cards-expert",
                                        "page10-parameters-expert",
                                        "page11-errors-expert-level1",
                                        "page12-fieldbus",
                                        "page13-card-slots-expert",
                                        "page14-sub-module-expert",
                                        "page15-sd-card-expert",
                                        "page16-integrators-no-tab",
                                        "page17-limitators-expert",
                                        "page18-multiplexer-expert"};
        QCOMPARE(english, expected);
        // The program says what it wrote, one file a line.
        QCOMPARE(r.out.trimmed().split('\n').size(), files.size());
        // The two languages differ on the page.
        const QImage de(QDir(shots).filePath(QStringLiteral("page00-system-de.png")));
        const QImage en(QDir(shots).filePath(QStringLiteral("page00-system-en.png")));
        QVERIFY(de != en);
    }

    void unwritableFolderFails() {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QFile blocker(work.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run r =
            RunProgram(work.path(), {QStringLiteral("--simulate"), QStringLiteral("--screenshots"),
                                     work.filePath(QStringLiteral("blocker/shots"))});
        QVERIFY(r.exitCode != 0 && r.exitCode != -1);
        QVERIFY2(r.err.contains("screenshot folder"), r.err.constData());
        // Nothing was started in the working folder.
        QVERIFY(!QFile::exists(work.filePath(QStringLiteral("MZT.ini"))));
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
