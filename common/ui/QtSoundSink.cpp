#include "common/ui/QtSoundSink.h"

#include "common/ui/Resources.h"

#include <QApplication>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

namespace mzt::common {

QtSoundSink::QtSoundSink(QObject* parent) : QObject(parent) {
    EnsureResources();
}

QtSoundSink::~QtSoundSink() = default;

int QtSoundSink::OutputDeviceCount() {
    return static_cast<int>(QMediaDevices::audioOutputs().size());
}

QSoundEffect* QtSoundSink::Effect(const QString& name) {
    auto it = effects_.find(name);
    if (it != effects_.end()) {
        return it.value();
    }
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl(QStringLiteral("qrc:/sounds/") + name));
    effects_.insert(name, effect);
    return effect;
}

bool QtSoundSink::PlayResource(std::string_view name, bool wait) {
    const QString key = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    QFile file(QStringLiteral(":/sounds/") + key);
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    const int64_t length = WaveDurationMs(bytes);
    if (length < 0) {
        return false;
    }
    QSoundEffect* effect = Effect(key);
    if (effect->status() == QSoundEffect::Error) {
        return false;
    }
    effect->play();
    if (!wait) {
        return true;
    }

    // Until the sound has had its length and stopped playing, or at the
    // latest its length plus a margin.
    const int64_t limit = SoundWaitLimitMs(bytes);
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    auto check = [&] {
        const int64_t ms = elapsed.elapsed();
        if (ms >= limit || (ms >= length && !effect->isPlaying()) ||
            effect->status() == QSoundEffect::Error) {
            loop.quit();
        }
    };
    connect(&poll, &QTimer::timeout, &loop, check);
    connect(effect, &QSoundEffect::playingChanged, &loop, check);
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

void QtSoundSink::Beep() {
    QApplication::beep();
}

}  // namespace mzt::common
