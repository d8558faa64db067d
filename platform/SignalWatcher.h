// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the user-interface thread, so that a
// session end or a kill runs the normal shutdown instead of dropping the process.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace koldan {

class SignalWatcher final : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void ReadSignal();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace koldan
