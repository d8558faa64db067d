// The "System" page: the unit's state, temperatures and fans, and the host's processor, as
// the session reports them.
#pragma once

#include "status/StatusSnapshot.h"

#include <QWidget>
#include <array>

class QLabel;

namespace koldan {

class LoadStripChart;
class UnitSession;

class SystemPage final : public QWidget {
    Q_OBJECT
public:
    explicit SystemPage(UnitSession& session, QWidget* parent = nullptr);

private:
    void Build();
    // Reached from each evaluation, and it decides between ShowSilentUnit and the two row updates.
    void ShowEvaluation(const StatusSnapshot& snapshot);
    void ShowSensorRows(const StatusSnapshot& snapshot);
    void ShowFanRows(const StatusSnapshot& snapshot);
    void ShowSilentUnit(const StatusSnapshot& snapshot);
    // Reached from the session's panel signal, which can change the state panel between
    // evaluations.
    void ShowPanel(const QString& text, StatusLevel level);
    void ShowCpuPass(int speedMhz, int loadPercent);
    void FollowLocations();

    UnitSession& session_;
    QLabel* statePanel_ = nullptr;
    QLabel* cpuSpeed_ = nullptr;
    LoadStripChart* loadGraph_ = nullptr;
    // Indexed by sensor: [0] is sensor 1, whose row is always shown, and [1] to [4] are sensors 2
    // to 5, which show or hide with connection and location.
    std::array<QLabel*, 5> names_{};
    std::array<QLabel*, 5> temperatures_{};
    std::array<QLabel*, 5> states_{};
    // [0] is the front fan and [1] the rear fan.
    std::array<QLabel*, 2> fanSpeeds_{};
    std::array<QLabel*, 2> fanStates_{};
};

} // namespace koldan
