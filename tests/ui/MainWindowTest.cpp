#include <QtTest>

#include "shell/ui/MainWindow.h"

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void opensAndClosesCleanly() {
        mzt::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("MZT"));
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
