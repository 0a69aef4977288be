// The program's own options: --simulate, --port (repeatable, paths whole),
// --help and the errors.
#include <QtTest>

#include "shell/ui/App.h"

using mzt::ui::AppOptions;
using mzt::ui::ParseAppOptions;

class AppOptionsTest : public QObject {
    Q_OBJECT

  private slots:
    void parses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("simulate");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("message");  // the start of the message

        const QString byId =
            QStringLiteral("/dev/serial/by-id/usb-Kestrane_Controller_KC000001-if00-port0");
        QTest::newRow("none") << QStringList{"mzt"} << true << false << QStringList{} << "";
        QTest::newRow("simulate") << QStringList{"mzt", "--simulate"} << true << true
                                  << QStringList{} << "";
        QTest::newRow("ports, both spellings, whole")
            << QStringList{"mzt", "--port", "/dev/ttyUSB0", "--port=" + byId} << true << false
            << QStringList{"/dev/ttyUSB0", byId} << "";
        QTest::newRow("port without path") << QStringList{"mzt", "--port"} << false << false
                                           << QStringList{} << "--port needs a device path";
        QTest::newRow("port with empty path")
            << QStringList{"mzt", "--port", "", "--simulate"} << false << false << QStringList{}
            << "--port needs a device path";
        QTest::newRow("unknown option") << QStringList{"mzt", "--turbo"} << false << false
                                        << QStringList{} << "unknown option '--turbo'";
        QTest::newRow("expert") << QStringList{"mzt", "--expert", "--simulate"} << true << true
                                << QStringList{} << "";
        QTest::newRow("help") << QStringList{"mzt", "--help"} << false << false << QStringList{}
                              << "Usage: mzt [--simulate] [--expert] [--port PATH]";
    }

    void parses() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(bool, simulate);
        QFETCH(QStringList, ports);
        QFETCH(QString, message);
        AppOptions options;
        QString got;
        QCOMPARE(ParseAppOptions(args, options, got), ok);
        QCOMPARE(options.simulate, simulate);
        QCOMPARE(options.ports, ports);
        QCOMPARE(options.expert, args.contains(QStringLiteral("--expert")));
        if (message.isEmpty()) {
            QVERIFY(got.isEmpty());
        } else {
            QVERIFY2(got.startsWith(message), qPrintable(got));
        }
    }
};

QTEST_GUILESS_MAIN(AppOptionsTest)
#include "AppOptionsTest.moc"
