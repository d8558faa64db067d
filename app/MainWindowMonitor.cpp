// The host monitor as the window shows it: the thread's lifetime, the speed panel, the
// load graph and the tray hint.
#include "app/LoadStripChart.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/TrayIcon.h"
#include "monitor/CPUThread.h"
#include "monitor/TrayHint.h"
#include "platform/MessageBox.h"

#include <QLabel>

namespace koldan {

void MainWindow::StartCPUThread()
{
    // StopCPUThread deletes the thread and clears this pointer, so a later start makes a fresh
    // one.
    cpuThread_ = new CPUThread(CPUSpeed, CPULoad, this);
    connect(cpuThread_, &CPUThread::failed, this,
            [](const QString& message) { ShowMessage("Error: " + message); });
    // The thread is given the current visibility and tray hint index before it starts.
    cpuThread_->SetWindowVisible(isVisible());
    cpuThread_->SetTrayHintIndex(TrayHintIndex);
    cpuThread_->start(QThread::LowestPriority);
}

void MainWindow::StopCPUThread()
{
    if (!cpuThread_)
        return;
    // The thread is asked to stop before it is deleted. After that the null pointer makes
    // CollectCpuPasses and a second StopCPUThread return at once.
    cpuThread_->Stop();
    delete cpuThread_;
    cpuThread_ = nullptr;
}

void MainWindow::CollectCpuPasses()
{
    if (!cpuThread_)
        return;
    // Passes are shown in the order they are taken, and each one moves the graph on a step. Three
    // passes queued since the last call add three points.
    for (const CPUThread::Pass& pass : cpuThread_->TakePasses())
        ShowCpuPass(pass.speed, pass.load);
}

void MainWindow::ShowCpuPass(int speed, int load)
{
    ShowText(CPUSpeedLoadPanel, QString::number(speed) + " MHz ");
    CPULoadGraph->AddPoint(load, QColor(0, 255, 0));
    CPULoadGraph->Advance();
    UpdateTrayHint();
}

void MainWindow::UpdateTrayHint()
{
    TrayHintValues values;
    values.index = TrayHintIndex;
    for (int i = 0; i < 5; ++i)
        values.temperatures[i] = Sensors[i].temperature.load();
    values.useCelsius = UseCelsius;
    values.speed = CPUSpeed;
    values.load = CPULoad;
    // TrayHintOverride's value goes to TrayHintText along with the readings.
    Tray->SetHint(TrayHintText(values, TrayHintOverride.Get()));
}

} // namespace koldan
