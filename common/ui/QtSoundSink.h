// Sound output through Qt Multimedia: the program's WAVE resources
// (":/sounds/<name>") played from memory, with or without waiting. The
// samples go straight to an audio sink: nothing is loaded in the
// background, so no sound can hold up the program's exit.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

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
    // the sink takes (8, 16 or 32 bit integer, 32 bit float). Sounds may
    // overlap. The wait processes events (user input excluded) and ends once
    // the sound has had its length and all of it went to the device, at the
    // latest after its length plus a margin, also when no device plays it.
    bool PlayResource(std::string_view name, bool wait) override;
    // QApplication::beep().
    void Beep() override;

  private:
    // One sound on its way to the device: the samples, read by the sink
    // through the buffer.
    struct Player {
        QByteArray samples;
        std::unique_ptr<QBuffer> buffer;
        std::unique_ptr<QAudioSink> audio;
        ~Player();
        // Whether samples are still waiting to be played.
        bool Busy() const;
    };
    // Lets go of the players whose sound has ended.
    void Prune();

    // Shared with a wait in progress, which a sound played meanwhile may
    // prune.
    std::vector<std::shared_ptr<Player>> players_;
};

}  // namespace mzt::common
