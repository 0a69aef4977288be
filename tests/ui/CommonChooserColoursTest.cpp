#include <QApplication>
#include <QFile>
#include <QFileSystemModel>
#include <QPalette>
#include <QTemporaryDir>
#include <QtTest>

#include "common/Format.h"
#include "common/ui/Colours.h"
#include "common/ui/ToolFileDialog.h"

using namespace mzt::common;

class CommonChooserColoursTest : public QObject {
    Q_OBJECT
  private slots:
    void chooserListsTypeFilesInAnyCase() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList files = {"NETCFG_a.txt", "netcfg_b.TXT",  "NetCfg_c.Txt",  "NETCFG_d.log",
                                   "LOGCFG_e.txt", "NETCFGX_f.txt", "NETCFG_g.txt~", "readme.txt"};
        for (const QString& f : files) {
            QFile file(dir.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));

        // As the dialog sets it up: name filter on the model, then the type filter.
        QFileSystemModel model;
        model.setNameFilters({QStringLiteral("*.txt"), QStringLiteral("*.TXT")});
        model.setNameFilterDisables(false);
        const QModelIndex root = model.setRootPath(dir.path());
        ToolFileFilter filter(QStringLiteral("NETCFG"));
        filter.setSourceModel(&model);
        QTRY_VERIFY(model.rowCount(root) >= 4);
        QStringList shown;
        const QModelIndex proxyRoot = filter.mapFromSource(root);
        for (int r = 0; r < filter.rowCount(proxyRoot); ++r) {
            shown << filter.index(r, 0, proxyRoot).data().toString();
        }
        shown.sort();
        QCOMPARE(shown, QStringList({"NETCFG_a.txt", "NetCfg_c.Txt", "netcfg_b.TXT", "sub"}));
    }

    void coloursAreRedInTheLowestByte() {
        QCOMPARE(ToQColor(0x0000FF), QColor(255, 0, 0));
        QCOMPARE(ToQColor(0x00FF00), QColor(0, 255, 0));
        QCOMPARE(ToQColor(0x102030), QColor(0x30, 0x20, 0x10));
        QCOMPARE(FromQColor(QColor(0x30, 0x20, 0x10)), 0x102030u);
        QCOMPARE(SystemColourValue(0x0080FF), 0x0080FFu);
        const QColor face = QApplication::palette().color(QPalette::Button);
        QCOMPARE(SystemColourValue(0x8000000F), FromQColor(face));
        // Darkening a system colour resolves it first.
        QCOMPARE(ScaleColour(0x8000000F, 500, SystemColourValue),
                 ScaleColour(FromQColor(face), 500));
    }
};

QTEST_MAIN(CommonChooserColoursTest)
#include "CommonChooserColoursTest.moc"
