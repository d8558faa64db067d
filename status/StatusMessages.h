// The status message queue: any part of the program appends a text; the status tick shows
// and removes the oldest, one every 1.5 s.
#pragma once

#include <QString>
#include <algorithm>
#include <deque>
#include <functional>

namespace koldan {

class StatusMessages {
public:
    // Told after every text queued: the status tick runs only while texts wait.
    void SetOnAppended(std::function<void()> appended) { appended_ = std::move(appended); }
    void Append(const QString& text)
    {
        texts_.push_back(text);
        Appended();
    }
    // For messages that describe a lasting condition: while the same text still waits to be
    // shown, queueing it again would only push the status bar further behind.
    void AppendUnlessWaiting(const QString& text)
    {
        if (std::find(texts_.begin(), texts_.end(), text) != texts_.end())
            return;
        texts_.push_back(text);
        Appended();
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
    void Appended() const
    {
        if (appended_)
            appended_();
    }

    std::deque<QString> texts_;
    std::function<void()> appended_;
};

} // namespace koldan
