#include "platform/AlarmSound.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <canberra.h>
#include <mutex>

namespace koldan {

namespace {

constexpr std::uint32_t kSoundId = 1;

SoundRecorder& Recorder()
{
    static SoundRecorder recorder;
    return recorder;
}

bool playing = false;

// The end of a sound is reported on one of libcanberra's threads; the waiting loop lives on
// the user-interface thread and may already be gone when a late report comes in.
std::mutex endMutex;
bool ended = false;
QEventLoop* waitingLoop = nullptr;

void SoundEnded(ca_context*, std::uint32_t, int, void*)
{
    std::lock_guard lock(endMutex);
    ended = true;
    if (waitingLoop)
        QMetaObject::invokeMethod(waitingLoop, "quit", Qt::QueuedConnection);
}

// Plays one sound (a file, or an event of the desktop's sound theme) through one driver of
// libcanberra (nullptr: the one it picks) and waits for its end. False when it could not
// be started.
bool PlayToEnd(const char* driver, const char* property, const QByteArray& value)
{
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return false;
    if (driver && ca_context_set_driver(context, driver) != CA_SUCCESS) {
        ca_context_destroy(context);
        return false;
    }
    ca_proplist* properties = nullptr;
    ca_proplist_create(&properties);
    ca_proplist_sets(properties, property, value.constData());
    ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(properties, CA_PROP_APPLICATION_NAME, "Koldan Control Centre");
    // A file that may change between runs must not be served from a sound server's cache.
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");

    QEventLoop loop;
    {
        std::lock_guard lock(endMutex);
        ended = false;
        waitingLoop = &loop;
    }
    const int started = ca_context_play_full(context, kSoundId, properties, SoundEnded, nullptr);
    ca_proplist_destroy(properties);
    if (started == CA_SUCCESS) {
        QTimer::singleShot(kAlarmSoundLimitMs, &loop, &QEventLoop::quit);
        bool endedAlready = false;
        {
            std::lock_guard lock(endMutex);
            endedAlready = ended;
        }
        if (!endedAlready)
            loop.exec();
        ca_context_cancel(context, kSoundId); // after the limit; nothing to do when ended
    }
    {
        std::lock_guard lock(endMutex);
        waitingLoop = nullptr;
    }
    ca_context_destroy(context);
    return started == CA_SUCCESS;
}

} // namespace

void PlayAlarmSound(const QString& path)
{
    if (playing)
        return;
    playing = true;
    if (Recorder()) {
        Recorder()(path);
        playing = false;
        return;
    }
    const QByteArray file = QFile::encodeName(path);
    // Without a sound server libcanberra's first choice fails at once; its ALSA driver may
    // still reach the sound card.
    const bool played = PlayToEnd(nullptr, CA_PROP_MEDIA_FILENAME, file) ||
                        PlayToEnd("alsa", CA_PROP_MEDIA_FILENAME, file) ||
                        PlayToEnd(nullptr, CA_PROP_EVENT_ID, "bell") ||
                        PlayToEnd("alsa", CA_PROP_EVENT_ID, "bell");
    if (!played)
        QApplication::beep();
    playing = false;
}

bool AlarmSoundPlaying()
{
    return playing;
}

QString LocateAlarmSound(const QString& appDirectory)
{
    const QString name = QStringLiteral("Alarm.wav");
    const QString beside = QDir(appDirectory).filePath(name);
    const QStringList candidates{
        beside, QDir(appDirectory).filePath(QStringLiteral("../share/koldan-control/") + name),
        QStringLiteral(KOLDAN_DATA_DIR "/") + name};
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    return beside;
}

SoundRecorder SetSoundRecorder(SoundRecorder recorder)
{
    return std::exchange(Recorder(), std::move(recorder));
}

} // namespace koldan
