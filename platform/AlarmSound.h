// The alarm sound: a wave file played through libcanberra; the desktop's "bell" event sound
// when the file cannot be played; the window system's beep when nothing can. Playing starts
// and returns at once: libcanberra plays on a thread of its own, and the end of the sound is
// the signal finished(), so nothing waits for it.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QTimer;

namespace koldan {

// How long a sound may last: a sound server that never reports the end of a sound must not
// keep the alarm silent for good (a sound asked for while one plays is skipped).
inline constexpr int kAlarmSoundLimitMs = 4000;

class AlarmSound final : public QObject {
    Q_OBJECT
public:
    explicit AlarmSound(QObject* parent = nullptr);
    ~AlarmSound() override;

    // Starts the file and returns at once. While a sound is playing a further request is
    // skipped: the alarm is already heard.
    void Play(const QString& path);
    bool Playing() const { return playing_; }
    // What is heard when no sound can be played at all (the window rings the display's
    // bell); nothing by default.
    void SetFallback(std::function<void()> fallback) { fallback_ = std::move(fallback); }

signals:
    // The sound has ended, could not be played, or was cut off at kAlarmSoundLimitMs.
    void finished();

private:
    // libcanberra's report of a sound's end, queued onto this object's thread.
    Q_INVOKABLE void OnSoundEnded(quint32 id);
    bool Start(const char* driver, const char* property, const QByteArray& value);
    void End(std::uint32_t id);

    bool playing_ = false;
    std::uint32_t id_ = 0;    // of the sound playing; 0: none
    void* context_ = nullptr; // the libcanberra context it plays through
    QTimer* limit_ = nullptr;
    std::function<void()> fallback_;
};

// "Alarm.wav": beside the executable when run from the build tree, otherwise in the data
// folder it was installed to. A missing file gives the path beside the executable.
QString LocateAlarmSound(const QString& appDirectory);

// Tests take each request here instead of playing it. The recorder returns how long the
// recorded sound lasts in milliseconds (0: it has ended when Play returns); returns the
// previous recorder.
using SoundRecorder = std::function<int(const QString& path)>;
SoundRecorder SetSoundRecorder(SoundRecorder recorder);

} // namespace koldan
