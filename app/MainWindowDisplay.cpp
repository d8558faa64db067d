// What the unit's front panel shows: line 1 alternating between the user's two texts, and
// line 2 with three live values, rebuilt every data tick.
#include "app/MainWindow.h"
#include "display/DisplayLine1.h"
#include "display/DisplayLine2.h"
#include "platform/Guard.h"
#include "settings/SettingsKey.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace koldan {

namespace {

constexpr int kNeverIntervalMs = 9999999;

} // namespace

void MainWindow::ConnectDisplayHandlers()
{
    // Only the user's choices count; loading sets these controls too.
    connect(PrimaryTextComboBox, &QComboBox::activated, this,
            [this] { PrimaryTextComboBoxChange(); });
    connect(PrimaryTextComboBox->lineEdit(), &QLineEdit::textEdited, this,
            [this] { PrimaryTextComboBoxChange(); });
    connect(SecondaryTextComboBox, &QComboBox::activated, this,
            [this] { SecondaryTextComboBoxChange(); });
    connect(DispLine1Int, &QComboBox::activated, this, [this] { DispLine1IntChange(); });
    for (int i = 0; i < 3; ++i)
        connect(DispParam[i], &QComboBox::activated, this,
                [this, i] { Guarded([this, i] { DispParamChange(i); }); });
}

void MainWindow::DisplayIntervalTimerTimer()
{
    if (ShowPrimaryNext)
        packets_->SendLine1Primary(DisplayBytes(PrimaryTextComboBox->currentText()));
    else
        packets_->SendLine1Secondary(DisplayBytes(SecondaryTextComboBox->currentText()));
    ShowPrimaryNext = !ShowPrimaryNext;
    Guarded([this] {
        SettingsKey key = SettingsKey::OpenForStore();
        key.WriteText("DisplayLine1P", PrimaryTextComboBox->currentText());
        key.WriteText("DisplayLine1S", SecondaryTextComboBox->currentText());
    });
}

void MainWindow::PrimaryTextComboBoxChange()
{
    PrimaryTextPending = true;
}

void MainWindow::SecondaryTextComboBoxChange()
{
    // Shown when the alternation next comes to it; stored at the next alternation.
}

void MainWindow::DispLine1IntChange()
{
    const int selected = DispLine1Int->currentIndex();
    if (const std::optional<int> interval = Line1IntervalMs(selected)) {
        DisplayIntervalTimer->setInterval(*interval);
    } else if (selected == 7) { // "Never": stays stopped until the next start
        DisplayIntervalTimer->setInterval(kNeverIntervalMs);
        DisplayIntervalTimer->stop();
    }
    Guarded([selected] {
        SettingsKey::OpenForStore().WriteInteger("Display Update Interval", selected);
    });
}

void MainWindow::DispParamChange(int)
{
    ComposeDisplayLine2();
    DisplayParamsPending = true;
}

void MainWindow::ComposeDisplayLine2()
{
    DisplayLine2Values values;
    for (int i = 0; i < 3; ++i)
        values.parameters[i] = DispParam[i]->currentIndex();
    for (int i = 0; i < 5; ++i)
        values.temperatures[i] = Sensors[i].temperature.load();
    values.useCelsius = UseCelsius;
    values.displayTypeLetter = packets_->Config.DisplayTypeLetter;
    values.speed = CPUSpeed;
    values.load = CPULoad;
    DisplayLine2Text = ComposeLine2(values);
    packets_->SendLine2(DisplayLine2Text.toStdString());
}

} // namespace koldan
