// The alarm sound: a wave file played to its end through libcanberra; the desktop's "bell"
// event sound when the file cannot be played; the window system's beep when nothing can.
#pragma once

#include <QString>
#include <functional>

namespace koldan {

// How long a sound may hold up its caller: a sound server that never reports the end of a
// sound must not keep the alarm waiting.
inline constexpr int kAlarmSoundLimitMs = 4000;

// Plays the file and returns when it has ended (at most kAlarmSoundLimitMs later). The
// event loop runs meanwhile, so the unit's status poll and the other ticks go on. While a
// sound is playing, a further request returns at once: the alarm is already heard.
void PlayAlarmSound(const QString& path);
bool AlarmSoundPlaying();

// "Alarm.wav": beside the executable when run from the build tree, otherwise in the data
// folder it was installed to. A missing file gives the path beside the executable.
QString LocateAlarmSound(const QString& appDirectory);

// Tests take each request here instead of playing it (the sound lasts as long as the
// recorder runs); returns the previous recorder.
using SoundRecorder = std::function<void(const QString& path)>;
SoundRecorder SetSoundRecorder(SoundRecorder recorder);

} // namespace koldan
