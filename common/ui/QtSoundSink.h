// Sound output through Qt Multimedia: the program's WAVE resources
// (":/sounds/<name>") played from memory, with or without waiting.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "common/Sound.h"

class QSoundEffect;

namespace mzt::common {

class QtSoundSink : public QObject, public SoundSink {
    Q_OBJECT
  public:
    explicit QtSoundSink(QObject* parent = nullptr);
    ~QtSoundSink() override;

    // QMediaDevices::audioOutputs().
    int OutputDeviceCount() override;
    // False when the resource is missing or is no readable WAVE. The wait
    // processes events (user input excluded) and ends at the latest after
    // the sound's length plus a margin, also when no device plays it.
    bool PlayResource(std::string_view name, bool wait) override;
    // QApplication::beep().
    void Beep() override;

  private:
    QSoundEffect* Effect(const QString& name);

    QHash<QString, QSoundEffect*> effects_;
};

}  // namespace mzt::common
