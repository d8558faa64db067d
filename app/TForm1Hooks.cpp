// The places where the start-up and shutdown sequences and the timers hand work to the
// subsystems that own it. Each keeps its place in the order until its subsystem fills it.
#include "app/TForm1.h"
#include "app/TrayIcon.h"

#include <QTimer>

namespace koldan {

void TForm1::CreateLogObjects() {}
void TForm1::ReleaseLogObjects() {}
void TForm1::WriteOperationRecord() {}
void TForm1::WriteErrorRecord() {}
void TForm1::MaintainTimerTimer() {}
void TForm1::HeatingCountDownTimerTimer() {}

} // namespace koldan
