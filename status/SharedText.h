// A text written on the user-interface thread and read on another: every write replaces it
// whole under a lock.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace koldan {

class SharedText {
public:
    void Set(const QString& text)
    {
        QMutexLocker lock(&mutex_);
        text_ = text;
    }
    QString Get() const
    {
        QMutexLocker lock(&mutex_);
        return text_;
    }

private:
    mutable QMutex mutex_;
    QString text_;
};

} // namespace koldan
