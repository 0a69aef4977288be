/*
 * Plays the program's WAVE resources through Qt Multimedia. PlayResource reads a sound from
 * ":/sounds/", parses it with ReadWave and maps its sample layout to a QAudioFormat through
 * FormatOf. It then gives an in-memory buffer to a QAudioSink on the default output. Each sound
 * that is playing is a Player held in players_, and Prune drops the finished ones before a new one
 * is added. When asked to wait, a local event loop polled every 10 ms holds the caller until the
 * sound has had its length and has drained, or until its length plus a margin has passed.
 */
#include "common/ui/QtSoundSink.h"

#include "common/ui/Resources.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>
#include <optional>

namespace mzt::common {

namespace {

// The audio format of `w`, nothing for a sample format the sink cannot take.
std::optional<QAudioFormat> FormatOf(const WaveData& w) {
    // Unknown stays when no pair matches, which rejects the wave below. WAVE format tag 1 is
    // integer PCM, where 8-bit samples are unsigned, and tag 3 is IEEE float.
    QAudioFormat::SampleFormat sample = QAudioFormat::Unknown;
    if (w.formatTag == 1 && w.bitsPerSample == 8) {
        sample = QAudioFormat::UInt8;
    } else if (w.formatTag == 1 && w.bitsPerSample == 16) {
        sample = QAudioFormat::Int16;
    } else if (w.formatTag == 1 && w.bitsPerSample == 32) {
        sample = QAudioFormat::Int32;
    } else if (w.formatTag == 3 && w.bitsPerSample == 32) {
        sample = QAudioFormat::Float;
    }
    // Zero channels or a zero rate are rejected too, so the sink never gets a format without them.
    if (sample == QAudioFormat::Unknown || w.channels == 0 || w.sampleRate == 0) {
        return std::nullopt;
    }
    QAudioFormat format;
    format.setSampleFormat(sample);
    format.setChannelCount(w.channels);
    format.setSampleRate(static_cast<int>(w.sampleRate));
    return format;
}

}  // namespace

// Registers the resources before any play, so that ":/sounds/" paths resolve.
QtSoundSink::QtSoundSink(QObject* parent) : QObject(parent) {
    EnsureResources();
}

QtSoundSink::~QtSoundSink() = default;

// Stops output before the members go. They are destroyed in reverse order, audio first, so the
// sink is gone before the buffer and the bytes it reads.
QtSoundSink::Player::~Player() {
    if (audio) {
        audio->stop();
    }
}

// A Player without a sink is never busy. PlayResource always sets the buffer whenever it sets the
// sink, so the buffer is only read when the sink exists.
bool QtSoundSink::Player::Busy() const {
    return audio && audio->state() == QAudio::ActiveState && !buffer->atEnd();
}

int QtSoundSink::OutputDeviceCount() {
    return static_cast<int>(QMediaDevices::audioOutputs().size());
}

// Idle means the sink has run out of data. Erasing only drops this vector's reference, so a wait
// in progress keeps its own Player alive through its local shared_ptr.
void QtSoundSink::Prune() {
    std::erase_if(players_, [](const std::shared_ptr<Player>& p) {
        const QAudio::State state = p->audio->state();
        return state == QAudio::IdleState || state == QAudio::StoppedState;
    });
}

bool QtSoundSink::PlayResource(std::string_view name, bool wait) {
    const QString key = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    QFile file(QStringLiteral(":/sounds/") + key);
    // An empty name is rejected without opening anything.
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    const std::optional<WaveData> wave = ReadWave(bytes);
    // -1 marks a wave that failed to parse, and a negative duration is refused the same way; both
    // return before any audio is touched.
    const int64_t length = wave ? WaveDurationMs(*wave) : -1;
    if (length < 0) {
        return false;
    }
    const std::optional<QAudioFormat> format = FormatOf(*wave);
    if (!format) {
        return false;
    }
    Prune();
    std::shared_ptr<Player> player;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // Without a default output no Player is made, yet the call still returns true and a wait still
    // lasts the sound's length, because `player` stays null.
    if (!device.isNull()) {
        auto p = std::make_shared<Player>();
        p->samples = QByteArray(wave->samples.data(), static_cast<qsizetype>(wave->samples.size()));
        // The QBuffer reads p->samples in place, so the Player must own both. The Player also
        // outlives the buffer as long as it is held.
        p->buffer = std::make_unique<QBuffer>(&p->samples);
        p->buffer->open(QIODevice::ReadOnly);
        p->audio = std::make_unique<QAudioSink>(device, *format);
        p->audio->start(p->buffer.get());
        player = p;
        players_.push_back(std::move(p));
    }
    if (!wait) {
        return true;
    }

    // Until the sound has had its length and all of it went to the device,
    // or at the latest its length plus a margin.
    const int64_t limit = length + kSoundWaitMarginMs;
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        const int64_t ms = elapsed.elapsed();
        // The length must pass even if the buffer drains early, because the device may still be
        // playing queued samples.
        if (ms >= limit || (ms >= length && (player == nullptr || !player->Busy()))) {
            loop.quit();
        }
    });
    poll.start();
    // Timers and other non-input events keep running here, so code run meanwhile may call
    // PlayResource again and prune players_. The local `player` keeps this sound's Player alive
    // through that.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

void QtSoundSink::Beep() {
    QApplication::beep();
}

}  // namespace mzt::common
