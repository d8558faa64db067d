// The status message queue: any part of the program appends a text; the status tick shows
// and removes the oldest, one every 1.5 s.
#pragma once

#include <QString>
#include <algorithm>
#include <deque>

namespace koldan {

class StatusMessages {
public:
    void Append(const QString& text) { texts_.push_back(text); }
    // For messages that describe a lasting condition: while the same text still waits to be
    // shown, queueing it again would only push the status bar further behind.
    void AppendUnlessWaiting(const QString& text)
    {
        if (std::find(texts_.begin(), texts_.end(), text) == texts_.end())
            texts_.push_back(text);
    }
    bool Empty() const { return texts_.empty(); }
    int Count() const { return static_cast<int>(texts_.size()); }
    QString TakeOldest()
    {
        QString text = texts_.front();
        texts_.pop_front();
        return text;
    }
    const std::deque<QString>& Texts() const { return texts_; }

private:
    std::deque<QString> texts_;
};

} // namespace koldan
