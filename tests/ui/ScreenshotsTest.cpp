// mzt --simulate --screenshots DIR run as a program: every page it shows in
// both languages ends up as a PNG of the window, and a folder that cannot be
// written ends the run with a message and a failure code.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

// More than a handful of colours: a drawn page, not an empty surface.
int ColourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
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
            QVERIFY2(ColourCount(image) > 8, qPrintable(f));
        }
        QCOMPARE(german, english);
        // The system page and the pages of the simulated controller's tabs.
        for (const char* page :
             {"page00-system", "page02-frequency-inputs", "page03-current-outputs",
              "page04-limit-value-1", "page09-io-cards", "page12-fieldbus", "page15-sd-card",
              "page17-limitators"}) {
            QVERIFY2(english.contains(QLatin1String(page)), page);
        }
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
