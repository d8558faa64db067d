#include "platform/AlarmSound.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <canberra.h>
#include <map>
#include <mutex>
#include <string>

namespace koldan {

namespace {

SoundRecorder& Recorder()
{
    static SoundRecorder recorder;
    return recorder;
}

bool playing = false;

// The end of a sound is reported on one of libcanberra's threads; the waiting loop lives on
// the user-interface thread. A late report of an earlier, cancelled sound is told apart by
// its id.
std::mutex endMutex;
std::uint32_t currentId = 0;
bool ended = false;
QEventLoop* waitingLoop = nullptr;

void SoundEnded(ca_context*, std::uint32_t id, int, void*)
{
    std::lock_guard lock(endMutex);
    if (id != currentId)
        return;
    ended = true;
    if (waitingLoop)
        QMetaObject::invokeMethod(waitingLoop, "quit", Qt::QueuedConnection);
}

// One context per driver for the life of the process: destroying a context unloads its
// driver module while the driver's playback thread may still be on its way out of it. The
// table itself is never destroyed either, so the contexts stay reachable to the very end.
ca_context* Context(const char* driver)
{
    static auto& contexts = *new std::map<std::string, ca_context*>;
    const std::string key = driver ? driver : "";
    if (auto found = contexts.find(key); found != contexts.end())
        return found->second;
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS)
        return nullptr;
    if (driver && ca_context_set_driver(context, driver) != CA_SUCCESS) {
        ca_context_destroy(context);
        return nullptr;
    }
    contexts.emplace(key, context);
    return context;
}

// Plays one sound (a file, or an event of the desktop's sound theme) through one driver of
// libcanberra (nullptr: the one it picks) and waits for its end. False when it could not
// be started.
bool PlayToEnd(const char* driver, const char* property, const QByteArray& value)
{
    ca_context* context = Context(driver);
    if (!context)
        return false;
    ca_proplist* properties = nullptr;
    ca_proplist_create(&properties);
    ca_proplist_sets(properties, property, value.constData());
    ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
    ca_proplist_sets(properties, CA_PROP_APPLICATION_NAME, "Koldan Control Centre");
    // A file that may change between runs must not be served from a sound server's cache.
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "never");

    QEventLoop loop;
    std::uint32_t id = 0;
    {
        std::lock_guard lock(endMutex);
        id = ++currentId;
        ended = false;
        waitingLoop = &loop;
    }
    const int started = ca_context_play_full(context, id, properties, SoundEnded, nullptr);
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
        ca_context_cancel(context, id); // after the limit; nothing to do when ended
    }
    std::lock_guard lock(endMutex);
    waitingLoop = nullptr;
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
