#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include "common/Sound.h"
#include "common/ui/QtSoundSink.h"

using namespace mzt::common;

namespace {

QByteArray SoundBytes(int index) {
    std::string_view name = SoundName(index);
    QFile file(QStringLiteral(":/sounds/") +
               QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int64_t Length(int index) {
    const QByteArray bytes = SoundBytes(index);
    return WaveDurationMs(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace

class CommonSoundTest : public QObject {
    Q_OBJECT
  private slots:
    void everySoundIsAShortDistinctWave() {
        QSet<QByteArray> digests;
        for (int i = 0; i < kSoundCount; ++i) {
            const QByteArray bytes = SoundBytes(i);
            QVERIFY2(!bytes.isEmpty(), SoundName(i).data());
            const int64_t ms = Length(i);
            QVERIFY2(ms >= 20 && ms <= 1500, SoundName(i).data());
            digests.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
        }
        QCOMPARE(digests.size(), qsizetype{kSoundCount});
    }

    void missingSoundIsReported() {
        QtSoundSink sink;
        QVERIFY(!sink.PlayResource("SND_NONE", false));
        QVERIFY(!sink.PlayResource("", true));
        QVERIFY(!sink.PlayResource("IMG_KEY0", true));
    }

    void waitingLastsTheSoundAndKeepsTimersRunning() {
        // With or without an audio device on this machine, the wait cannot
        // end before the sound has had its length, and timers run meanwhile.
        // Only a hang fails the upper bound; the time taken is printed.
        QtSoundSink sink;
        qInfo() << "audio outputs:" << sink.OutputDeviceCount();
        const QByteArray bytes = SoundBytes(SND_SONAR);
        const std::string_view wave(bytes.constData(), static_cast<size_t>(bytes.size()));
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(sink.PlayResource(SoundName(SND_SONAR), true));
        const qint64 waited = timer.elapsed();
        qInfo() << "waited" << waited << "ms for a sound of" << WaveDurationMs(wave) << "ms (limit"
                << SoundWaitLimitMs(wave) << "ms)";
        QVERIFY(timerRan);
        QVERIFY2(waited >= WaveDurationMs(wave), qPrintable(QString::number(waited)));
        QVERIFY2(waited < kHangMs, qPrintable(QString::number(waited)));
    }

    void playingWithoutWaitReturnsAtOnce() {
        // Returning at once means not waiting in an event loop: a timer due
        // at once has not run when the call returns.
        QtSoundSink sink;
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(sink.PlayResource(SoundName(SND_SONAR), false));
        qInfo() << "returned after" << timer.elapsed() << "ms";
        QVERIFY(!timerRan);
        QTRY_VERIFY(timerRan);
    }

  private:
    static constexpr qint64 kHangMs = 60000;
};

QTEST_MAIN(CommonSoundTest)
#include "CommonSoundTest.moc"
