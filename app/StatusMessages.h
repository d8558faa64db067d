// The status message queue: any part of the program appends a text; the status tick shows
// and removes the oldest, one every 1.5 s.
#pragma once

#include <QString>
#include <deque>

namespace koldan
{

class StatusMessages
{
public:
    void Append(const QString& text) { texts_.push_back(text); }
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
