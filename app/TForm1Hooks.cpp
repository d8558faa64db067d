// The places where the start-up and shutdown sequences and the timers hand work to the
// subsystems that own it. Each keeps its place in the order until its subsystem fills it.
#include "app/HeaterReduction.h"
#include "app/TForm1.h"
#include "app/TrayIcon.h"

#include <QTimer>

namespace koldan {

void TForm1::CreateLogObjects() {}
void TForm1::ReleaseLogObjects() {}
void TForm1::WriteOperationRecord() {}
void TForm1::RunWarningAction() {}
// Until the warning handling is built, a pending shutdown is only its two timers.
void TForm1::StartCriticalShutdown()
{
    ShutDownTimer->start();
    BlinkTimer->start();
}
void TForm1::MaintainTimerTimer() {}
void TForm1::HeatingCountDownTimerTimer()
{
    if (closed_ || terminationRequested_)
        return; // the program is ending
    heater_->HeatingCountDownTimerTimer();
}
void TForm1::ShutDownTimerTimer() {}
void TForm1::BlinkTimerTimer() {}

} // namespace koldan
