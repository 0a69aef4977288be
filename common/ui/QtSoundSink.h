// Sound output through Qt Multimedia: the program's WAVE resources
// (":/sounds/<name>") played from memory, with or without waiting. The
// samples go straight to an audio sink: nothing is loaded in the
// background, so no sound can hold up the program's exit.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "common/Sound.h"

class QAudioSink;
class QBuffer;

namespace mzt::common {

class QtSoundSink : public QObject, public SoundSink {
    Q_OBJECT
  public:
    explicit QtSoundSink(QObject* parent = nullptr);
    ~QtSoundSink() override;

    // QMediaDevices::audioOutputs().
    int OutputDeviceCount() override;
    // False when the resource is missing or is no WAVE of a sample format
    // the sink takes (8, 16 or 32 bit integer, 32 bit float). A new sound
    // ends the one playing. The wait processes events (user input excluded)
    // and ends at the latest after the sound's length plus a margin, also
    // when no device plays it.
    bool PlayResource(std::string_view name, bool wait) override;
    // QApplication::beep().
    void Beep() override;

  private:
    // Ends the sound playing, if any.
    void Stop();
    // Whether a sound is still being played.
    bool Playing() const;

    std::unique_ptr<QAudioSink> audio_;
    std::unique_ptr<QBuffer> buffer_;
    QByteArray samples_;
};

}  // namespace mzt::common
