// The "System" page: the unit's state, temperatures and fans, and the host's CPU.
#include "app/ControlFactory.h"
#include "app/LoadStripChart.h"
#include "app/MainWindow.h"
#include "app/Panels.h"
#include "app/StatusColours.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace koldan {

// The panels made here are written after each status answer and while the unit is silent, and they
// are read back for the snapshot. Each one must therefore exist before the first evaluation.
QWidget* MainWindow::BuildSystemTab()
{
    auto* page = Named<QWidget>("SystemPage");
    auto* layout = new QVBoxLayout(page);

    OverallGroupBox = Named<QGroupBox>("OverallGroupBox", "Overall");
    auto* overall = new QGridLayout(OverallGroupBox);
    StatusLabel = Label("StatusLabel", "Status");
    // "Initializing" stays until the first status answer is shown. It is written again when a unit
    // that was waited for is taken up.
    SystemStatPanel = MakePanel("Initializing", OverallGroupBox, "SystemStatPanel", 260);
    QFont bold = SystemStatPanel->font();
    bold.setBold(true);
    SystemStatPanel->setFont(bold);
    SetTextColour(SystemStatPanel, StatusColourGreen);
    SetBackgroundColour(SystemStatPanel, StatusColourSilver);
    SpeedLoadLabel = Label("SpeedLoadLabel", "CPU speed");
    CPUSpeedLoadPanel = MakePanel("MHz ", OverallGroupBox, "CPUSpeedLoadPanel", 260);
    LoadLabel = Label("LoadLabel", "CPU load");
    CPULoadGraph = Named<LoadStripChart>("CPULoadGraph");
    CPULoadGraph->setMinimumSize(220, 48);
    CPUSpeedLoadPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    overall->addWidget(StatusLabel, 0, 0);
    overall->addWidget(SystemStatPanel, 0, 1);
    overall->addWidget(SpeedLoadLabel, 1, 0);
    overall->addWidget(CPUSpeedLoadPanel, 1, 1);
    overall->addWidget(LoadLabel, 2, 0);
    overall->addWidget(CPULoadGraph, 2, 1);
    layout->addWidget(OverallGroupBox);

    TempGroupBox = Named<QGroupBox>("TempGroupBox", "Temperatures");
    auto* temps = new QGridLayout(TempGroupBox);
    // Only the evaporator row is visible at first. The other rows, "Ambient" included, appear only
    // once the sensor's name is not "N/A", empty or "Optional".
    const QStringList locations{"Evaporator", "Ambient", "Optional", "Optional", "Optional"};
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        ShowSensor[i] = MakePanel(locations[i], TempGroupBox, "ShowSensor" + n, 170);
        Temp[i] = MakePanel("-", TempGroupBox, "Temp" + n, 170);
        TempStat[i] = MakePanel("", TempGroupBox, "TempStat" + n, 170);
        temps->addWidget(ShowSensor[i], i, 0);
        temps->addWidget(Temp[i], i, 1);
        temps->addWidget(TempStat[i], i, 2);
        // The silent-unit display skips rows whose temperature panel is hidden, so an absent
        // sensor stays hidden while the unit does not answer.
        if (i > 0) {
            ShowSensor[i]->hide();
            Temp[i]->hide();
            TempStat[i]->hide();
        }
    }
    layout->addWidget(TempGroupBox);

    FanGroupBox = Named<QGroupBox>("FanGroupBox", "Fans");
    auto* fans = new QGridLayout(FanGroupBox);
    Fan1Label = Label("Fan1Label", "Front (Condenser)");
    Fan2Label = Label("Fan2Label", "Rear  (Exhaust)");
    // "0 RPM" stays until a reading below 10000 RPM arrives, because higher readings leave the
    // panel unchanged.
    FanRPM1 = MakePanel("0 RPM", FanGroupBox, "FanRPM1", 170);
    FanRPM2 = MakePanel("0 RPM", FanGroupBox, "FanRPM2", 170);
    // These fill with the fan's mode text in green, or "Stopped" in red at 0 RPM.
    Fan1StatusLabel = Label("Fan1StatusLabel", "");
    Fan2StatusLabel = Label("Fan2StatusLabel", "");
    // Opaque, so that a changed text repaints the label alone, not the tab behind it.
    for (QLabel* label : {Fan1StatusLabel, Fan2StatusLabel}) {
        label->setAutoFillBackground(true);
        FixSize(label, 170);
    }
    fans->addWidget(Fan1Label, 0, 0);
    fans->addWidget(FanRPM1, 0, 1);
    fans->addWidget(Fan1StatusLabel, 0, 2);
    fans->addWidget(Fan2Label, 1, 0);
    fans->addWidget(FanRPM2, 1, 1);
    fans->addWidget(Fan2StatusLabel, 1, 2);
    layout->addWidget(FanGroupBox);
    layout->addStretch();
    return page;
}

} // namespace koldan
