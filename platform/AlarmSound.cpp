#include "platform/AlarmSound.h"

#include <QDir>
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

// The end of a sound is reported on one of libcanberra's threads. Each sound's id is
// registered here with the object that plays it, so that a report arriving after that
// object is gone finds nothing, and the object learns of its sound's end by a queued call.
std::mutex soundsMutex;
std::map<std::uint32_t, AlarmSound*>& Sounds()
{
    static auto& sounds = *new std::map<std::uint32_t, AlarmSound*>;
    return sounds;
}
std::uint32_t lastId = 0;

void SoundEnded(ca_context*, std::uint32_t id, int, void*)
{
    std::lock_guard lock(soundsMutex);
    const auto found = Sounds().find(id);
    if (found == Sounds().end())
        return;
    // Posted while the object is known to live; a destroyed object drops its posted events.
    QMetaObject::invokeMethod(found->second, "OnSoundEnded", Qt::QueuedConnection,
                              Q_ARG(quint32, id));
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

} // namespace

AlarmSound::AlarmSound(QObject* parent) : QObject(parent), limit_(new QTimer(this))
{
    limit_->setSingleShot(true);
    limit_->setInterval(kAlarmSoundLimitMs);
    connect(limit_, &QTimer::timeout, this, [this] { End(id_); });
}

AlarmSound::~AlarmSound()
{
    if (id_ != 0) {
        std::lock_guard lock(soundsMutex);
        Sounds().erase(id_);
    }
    if (id_ != 0 && context_)
        ca_context_cancel(static_cast<ca_context*>(context_), id_);
}

void AlarmSound::Play(const QString& path)
{
    if (playing_)
        return;
    if (Recorder()) {
        const int lastsMs = Recorder()(path);
        if (lastsMs <= 0) {
            emit finished();
            return;
        }
        playing_ = true;
        QTimer::singleShot(lastsMs, this, [this] {
            playing_ = false;
            emit finished();
        });
        return;
    }
    const QByteArray file = QFile::encodeName(path);
    // Without a sound server libcanberra's first choice fails at once; its ALSA driver may
    // still reach the sound card.
    const bool started = Start(nullptr, CA_PROP_MEDIA_FILENAME, file) ||
                         Start("alsa", CA_PROP_MEDIA_FILENAME, file) ||
                         Start(nullptr, CA_PROP_EVENT_ID, "bell") ||
                         Start("alsa", CA_PROP_EVENT_ID, "bell");
    if (!started) {
        if (fallback_)
            fallback_();
        emit finished();
    }
}

// Starts one sound (a file, or an event of the desktop's sound theme) through one driver of
// libcanberra (nullptr: the one it picks). False when it could not be started.
bool AlarmSound::Start(const char* driver, const char* property, const QByteArray& value)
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

    std::uint32_t id = 0;
    {
        std::lock_guard lock(soundsMutex);
        id = ++lastId;
        if (id == 0)
            id = ++lastId; // 0 means "no sound"
        Sounds()[id] = this;
    }
    const int started = ca_context_play_full(context, id, properties, SoundEnded, nullptr);
    ca_proplist_destroy(properties);
    if (started != CA_SUCCESS) {
        std::lock_guard lock(soundsMutex);
        Sounds().erase(id);
        return false;
    }
    playing_ = true;
    id_ = id;
    context_ = context;
    limit_->start();
    return true;
}

void AlarmSound::OnSoundEnded(quint32 id)
{
    End(id);
}

void AlarmSound::End(std::uint32_t id)
{
    if (id == 0 || id != id_)
        return; // a late report of a sound already ended
    {
        std::lock_guard lock(soundsMutex);
        Sounds().erase(id);
    }
    limit_->stop();
    ca_context_cancel(static_cast<ca_context*>(context_), id); // after the limit; else a no-op
    id_ = 0;
    context_ = nullptr;
    playing_ = false;
    emit finished();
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
