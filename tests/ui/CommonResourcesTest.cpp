#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QtTest>

#include "common/Images.h"
#include "common/ui/DeviceText.h"
#include "common/ui/ImageResources.h"

using namespace mzt::common;

namespace {

QByteArray Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Sample() {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    return image;
}

QByteArray ResourceBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class CommonResourcesTest : public QObject {
    Q_OBJECT
  private slots:
    void jpegReaderIsPresent() { QVERIFY(JpegReaderAvailable()); }

    void everyPictureResourceLoads() {
        for (std::string_view n : ImageResourceNames()) {
            const QString name = QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
            QVERIFY2(ImageResourceExists(name), qPrintable(name));
            QImage picture;
            QVERIFY2(LoadImageResource(name, picture), qPrintable(name));
            QVERIFY(picture.width() >= 16 && picture.height() >= 16);
            const QByteArray bytes = ResourceBytes(QStringLiteral(":/images/") + name);
            const ImageKind kind = SniffImage(std::string_view(bytes.constData(), bytes.size()));
            QCOMPARE(kind, name == "IMG_ATTN" ? ImageKind::Jpeg : ImageKind::Bitmap);
        }
        QPixmap pixmap;
        QVERIFY(LoadImageResource(QStringLiteral("IMG_LOGO_SDHC"), pixmap));
        QCOMPARE(pixmap.size(), QSize(64, 48));
    }

    void picturesShowWhatTheyAreFor() {
        QImage on;
        QImage off;
        QVERIFY(LoadImageResource(QStringLiteral("IMG_GW2_ON"), on));
        QVERIFY(LoadImageResource(QStringLiteral("IMG_GW2_OFF"), off));
        // The lit lamp is red, the dark one grey, at the same spot.
        const QColor lit = on.pixelColor(22, 20);
        const QColor dark = off.pixelColor(22, 20);
        QVERIFY2(lit.red() > 200 && lit.green() < 80, qPrintable(lit.name()));
        QVERIFY2(qAbs(dark.red() - dark.green()) < 10 && dark.red() < 150, qPrintable(dark.name()));
        // The warning sign (a decoded JPEG): yellow inside, white outside.
        QImage attn;
        QVERIFY(LoadImageResource(QStringLiteral("IMG_ATTN"), attn));
        const QColor inside = attn.pixelColor(15, 36);
        QVERIFY2(inside.red() > 220 && inside.green() > 180 && inside.blue() < 60,
                 qPrintable(inside.name()));
        const QColor corner = attn.pixelColor(1, 1);
        QVERIFY2(corner.red() > 235 && corner.green() > 235 && corner.blue() > 235,
                 qPrintable(corner.name()));
    }

    void sniffingDecidesTheDecoder() {
        const QImage sample = Sample();
        QImage picture;
        QVERIFY(LoadImageData(Encode(sample, "BMP"), picture));
        QCOMPARE(picture.size(), sample.size());
        QCOMPARE(picture.pixelColor(3, 3), QColor(200, 30, 30));

        const QByteArray jpeg = Encode(sample, "JPEG");
        QCOMPARE(jpeg.mid(6, 4), QByteArray("JFIF"));
        QImage fromJpeg;
        QVERIFY(LoadImageData(jpeg, fromJpeg));
        QCOMPARE(fromJpeg.size(), sample.size());

        // Neither kind, too short, or broken: the picture stays as it was.
        const QImage before = picture;
        QVERIFY(!LoadImageData(Encode(sample, "PNG"), picture));
        QVERIFY(!LoadImageData(Encode(sample, "BMP").left(9), picture));
        QVERIFY(!LoadImageData(jpeg.left(40), picture));
        QVERIFY(!LoadImageData(QByteArray("BM") + QByteArray(30, '\0'), picture));
        QCOMPARE(picture, before);
    }

    void missingResources() {
        QImage picture = Sample();
        QVERIFY(!LoadImageResource(QStringLiteral("IMG_NONE"), picture));
        QVERIFY(!LoadImageResource(QString(), picture));
        QCOMPARE(picture, Sample());
        QVERIFY(!ImageResourceExists(QStringLiteral("IMG_NONE")));
        QVERIFY(!TextResourceExists(QStringLiteral("NO_SUCH_TEXT")));
        QVERIFY(!TextResourceExists(QStringLiteral("IMG_KEY0")));
    }

    void deviceTextRoundTrip() {
        std::string all;
        for (int b = 1; b < 256; ++b) {
            all.push_back(static_cast<char>(b));
        }
        const QString shown = DeviceToQString(all);
        QCOMPARE(shown.size(), qsizetype{255});
        QCOMPARE(QStringToDevice(shown), all);
        QCOMPARE(DeviceToQString("Gr\xF6\xDF"
                                 "e \x80 \xA6"),
                 QString::fromUtf8("Größe € ¦"));
        QCOMPARE(QStringToDevice(QString::fromUtf8("a中😀b")), std::string("a??b"));
    }
};

QTEST_MAIN(CommonResourcesTest)
#include "CommonResourcesTest.moc"
