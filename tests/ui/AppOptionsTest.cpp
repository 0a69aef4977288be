// The program's own options: --simulate, --port (repeatable, paths whole,
// network ports checked), --ca, --help and the errors.
#include <QtTest>

#include "app/ui/App.h"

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
        QTest::newRow("network ports beside a path")
            << QStringList{"mzt",
                           "--port",
                           "tls://ctl.example:4003",
                           "--port=/dev/ttyUSB0",
                           "--port",
                           "rfc2217://[::1]:2217"}
            << true << false
            << QStringList{"tls://ctl.example:4003", "/dev/ttyUSB0", "rfc2217://[::1]:2217"} << "";
        QTest::newRow("network port without its port number")
            << QStringList{"mzt", "--port", "tcp://ctl.example"} << false << false << QStringList{}
            << "--port 'tcp://ctl.example': the port is missing";
        QTest::newRow("network port with a password, not repeated")
            << QStringList{"mzt", "--port", "tls://me:Geheim99@ctl:4003"} << false << false
            << QStringList{} << "--port a user name or password does not belong";
        QTest::newRow("CA file that cannot be read")
            << QStringList{"mzt", "--ca", "/nonexistent/ca.pem", "--port", "tls://ctl:4003"}
            << false << false << QStringList{} << "--ca: cannot read /nonexistent/ca.pem";
        QTest::newRow("CA without file") << QStringList{"mzt", "--ca"} << false << false
                                         << QStringList{} << "--ca needs a certificate file";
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
        QVERIFY2(!got.contains(QStringLiteral("Geheim99")), qPrintable(got));
    }
};

QTEST_GUILESS_MAIN(AppOptionsTest)
#include "AppOptionsTest.moc"
