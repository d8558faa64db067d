// The System tab after each status answer, with the simulated unit reporting the cases.
#include "app/Panels.h"
#include "app/StatusColours.h"
#include "app/TrayIcon.h"
#include "app/WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace koldan;

namespace {

// The user's sensors as the settings would load them.
void SetUpSensors(MainWindow& form)
{
    const char* names[] = {"Evaporator", "Ambient", "Compressor", "Harddisk", "Optional"};
    for (int i = 0; i < 5; ++i) {
        form.Sensors[i].number = i + 1;
        form.Sensors[i].name = names[i];
        form.Sensors[i].higher = i != 1;
        form.Sensors[i].warningLimit = i == 0 ? -10 : i == 1 ? 5 : 50;
        form.Sensors[i].shutdownLimit = i == 0 ? 0 : i == 1 ? 0 : 60;
    }
}

struct Reading {
    int code = 1;
    int tenths[5] = {-400, 235, 300, 300, -999};
    int front = 1700;
    int rear = 1700;
};

void Poll(WindowFixture& window, const Reading& reading)
{
    window.unit->ForceStateCode(reading.code);
    for (int i = 0; i < 5; ++i)
        window.unit->ForceTemperatureTenths(i + 1, reading.tenths[i]);
    window.unit->ForceFanRpm(reading.front, reading.rear);
    window.form->UpdateDataTimerTimer();
}

QStringList Queue(MainWindow& form)
{
    QStringList texts;
    for (const QString& text : form.StatusQueue()->Texts())
        texts << text;
    return texts;
}

} // namespace

class TestStatusPresentation : public QObject {
    Q_OBJECT
private slots:
    void stateCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0 << "POWER UP" << StatusColourGreen << "POWER UP" << 0;
        QTest::newRow("1") << 1 << "Normal" << StatusColourGreen << "" << 1;
        QTest::newRow("2") << 2 << "BOOT DELAY" << StatusColourGreen << "BOOT DELAY" << 2;
        QTest::newRow("3") << 3 << "Normal" << StatusColourGreen << "" << 3;
        QTest::newRow("6") << 6 << "IDLE" << StatusColourGreen << "IDLE" << 6;
        QTest::newRow("7") << 7 << "REST" << StatusColourGreen << "REST" << 7;
        QTest::newRow("200 unknown") << 200 << "Normal" << StatusColourGreen << "" << 3;
        QTest::newRow("80") << 80 << "TO SLOW" << StatusColourRed
                            << "TO SLOW - The cooling didnt reach appropiate temperature in time"
                            << 80;
        QTest::newRow("81") << 81 << "RESTART DELAY" << StatusColourOrange
                            << "RESTART DELAY - Compressor must rest" << 81;
        QTest::newRow("84") << 84 << "CRITICAL TEMPERATURE" << StatusColourOrange
                            << "CRITICAL TEMPERATURE -  System is critical in controlling the "
                               "temperature"
                            << 84;
        QTest::newRow("86") << 86 << "STOP FAILURE" << StatusColourRed
                            << "STOP FAILURE - Unsuccesfull attempt to stop the system" << 86;
    }
    void stateCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(QString, message);
        QFETCH(int, stored);
        WindowFixture window;
        SetUpSensors(*window.form);
        Reading reading;
        reading.code = code;
        Poll(window, reading);
        MainWindow& form = *window.form;
        QCOMPARE(form.SystemStatPanel->text(), text);
        QCOMPARE(TextColour(form.SystemStatPanel), colour);
        QStringList queued = message.isEmpty() ? QStringList() : QStringList{message};
        if (colour == StatusColourRed) // the critical shutdown announces itself
            queued << "TEMPERATURE CRITICAL - SHUTTING DOWN"
                   << "CLOSE CONTROL CENTER TO CANCEL SHUTDOWN";
        QCOMPARE(Queue(form), queued);
        QCOMPARE(int(form.Packets().Status.SystemState), stored);
        const bool fault = colour != StatusColourGreen;
        QCOMPARE(form.TrayHintOverride.Get(), fault ? text : QString());
        QCOMPARE(form.ShutDownTimer->isActive(), colour == StatusColourRed);
    }

    void faultStartsShutdownOnceAndClears()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        reading.code = 83;
        Poll(window, reading);
        QVERIFY(form.ShutDownTimer->isActive());
        QVERIFY(form.BlinkTimer->isActive());
        QTest::qWait(50);
        const int remaining = form.ShutDownTimer->remainingTime();
        Poll(window, reading); // still red: the 180 s are not restarted
        QVERIFY(form.ShutDownTimer->remainingTime() <= remaining);

        reading.code = 1;
        Poll(window, reading);
        QVERIFY(!form.ShutDownTimer->isActive());
        QVERIFY(!form.BlinkTimer->isActive());
        QCOMPARE(form.SystemStatPanel->text(), QString("Normal"));
        QVERIFY(form.TrayHintOverride.Get().isEmpty());
    }

    void evaporatorLimits()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        reading.tenths[0] = -100;
        Poll(window, reading);
        QCOMPARE(form.Sensors[0].state, 1);
        QCOMPARE(form.TempStat[0]->text(), QString("Warning"));
        QCOMPARE(TextColour(form.TempStat[0]), StatusColourOrange);
        QCOMPARE(form.SystemStatPanel->text(), QString("Warning"));
        QCOMPARE(Queue(form), QStringList{"Temperature warning on Evaporator"});
        QVERIFY(!form.ShutDownTimer->isActive());

        reading.tenths[0] = 0;
        Poll(window, reading);
        QCOMPARE(form.TempStat[0]->text(), QString("ALARM"));
        QCOMPARE(form.SystemStatPanel->text(), QString("ALARM"));
        QCOMPARE(TextColour(form.SystemStatPanel), StatusColourRed);
        QVERIFY(Queue(form).contains("TEMPERATURE CRITICAL - SHUTTING DOWN"));
        QVERIFY(form.ShutDownTimer->isActive());
    }

    void lowerSensorAndFahrenheit()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        reading.tenths[1] = 30;
        Poll(window, reading);
        QCOMPARE(form.Sensors[1].state, 1);
        reading.tenths[1] = -10;
        Poll(window, reading);
        QCOMPARE(form.Sensors[1].state, 2);

        // Limits held in Fahrenheit: 14 °F is compared as -10 °C.
        form.UseCelsius = false;
        form.Sensors[0].warningLimit = 14;
        form.Sensors[0].shutdownLimit = 32;
        reading = Reading();
        reading.tenths[0] = -100;
        Poll(window, reading);
        QCOMPARE(form.Sensors[0].state, 1);
        QCOMPARE(form.Temp[0]->text(), QString::fromLatin1("14\xB0"
                                                           "F"));
    }

    void sensorsOverrideThePanel_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sensor");
        QTest::addColumn<QString>("panel");
        QTest::newRow("idle, evaporator warning") << 6 << 1 << "Warning";
        QTest::newRow("idle, sensor 3 warning") << 6 << 3 << "IDLE";
        QTest::newRow("normal, sensor 3 warning") << 1 << 3 << "Warning";
    }
    void sensorsOverrideThePanel()
    {
        QFETCH(int, code);
        QFETCH(int, sensor);
        QFETCH(QString, panel);
        WindowFixture window;
        SetUpSensors(*window.form);
        Reading reading;
        reading.code = code;
        reading.tenths[sensor - 1] = sensor == 1 ? -100 : 550;
        Poll(window, reading);
        QCOMPARE(window.form->SystemStatPanel->text(), panel);
    }

    void firstAbnormalSensorWins()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        reading.tenths[1] = 30;  // sensor 2 warning (lower)
        reading.tenths[2] = 650; // sensor 3 alarm
        Poll(window, reading);
        QCOMPARE(form.SystemStatPanel->text(), QString("Warning"));
        QCOMPARE(TextColour(form.SystemStatPanel), StatusColourOrange);
        QCOMPARE(form.TempStat[2]->text(), QString("ALARM"));
        QVERIFY(Queue(form).contains("TEMPERATURE CRITICAL - SHUTTING DOWN"));
        QVERIFY(!form.ShutDownTimer->isActive());
        QCOMPARE(form.TrayHintOverride.Get(), QString("Warning"));
    }

    void fanRows()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        Poll(window, reading);
        QCOMPARE(form.FanRPM1->text(), QString("1700 RPM"));
        QCOMPARE(form.Fan1StatusLabel->text(), QString("Normal"));
        QCOMPARE(TextColour(form.Fan1StatusLabel), StatusColourGreen);

        reading.front = 0;
        reading.rear = 10000;
        Poll(window, reading);
        QCOMPARE(form.FanRPM1->text(), QString("0 RPM"));
        QCOMPARE(form.Fan1StatusLabel->text(), QString("Stopped"));
        QCOMPARE(TextColour(form.Fan1StatusLabel), StatusColourRed);
        QCOMPARE(form.FanRPM2->text(), QString("1700 RPM")); // 10000 rpm changes nothing
    }

    void absentSensorIsHiddenAndLocked()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        Poll(window, reading);
        QVERIFY(!form.ShowSensor[3]->isHidden());
        QCOMPARE(form.ShowSensor[3]->text(), QString("Harddisk"));
        QVERIFY(form.ShowSensor[4]->isHidden()); // "Optional"
        QVERIFY(!form.SensorAlm[4]->isEnabled());

        reading.tenths[3] = -995;
        Poll(window, reading);
        QVERIFY(form.ShowSensor[3]->isHidden());
        QVERIFY(form.Temp[3]->text().isEmpty());
        QCOMPARE(form.SetupSensorComboBox[3]->currentText(), QString("N/A"));
        QVERIFY(!form.SetupSensorComboBox[3]->isEnabled());
        QVERIFY(!form.SensorShDn[3]->isEnabled());

        reading.tenths[3] = 300; // valid again: stays locked for the run
        Poll(window, reading);
        QVERIFY(form.ShowSensor[3]->isHidden());
        QVERIFY(!form.SetupSensorComboBox[3]->isEnabled());
        QVERIFY(form.SetupSensorComboBox[2]->isEnabled());
        QVERIFY(form.SensorAlm[2]->isEnabled());
    }

    void lastingWarningDoesNotFloodTheStatusBar()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        SetUpSensors(form);
        Reading reading;
        reading.code = 84;
        reading.tenths[1] = 30;
        reading.tenths[2] = 550;
        for (int i = 0; i < 10; ++i)
            Poll(window, reading);
        QCOMPARE(
            Queue(form),
            (QStringList{"CRITICAL TEMPERATURE -  System is critical in controlling the "
                         "temperature",
                         "Temperature warning on Ambient", "Temperature warning on Compressor"}));
        form.StatusTimerTimer();
        Poll(window, reading); // the shown message may come again
        QCOMPARE(Queue(form).size(), 3);
        QCOMPARE(Queue(form).last(), form.MainStatusBar->currentMessage());
    }

    void nothingIsEvaluatedBeforeTheWindowIsShown()
    {
        WindowFixture window(/*unitPresent=*/true, /*show=*/false);
        SetUpSensors(*window.form);
        Reading reading;
        reading.code = 84;
        reading.tenths[3] = -995;
        Poll(window, reading);
        QCOMPARE(window.form->SystemStatPanel->text(), QString("Initializing"));
        QCOMPARE(window.form->Sensors[3].name, QString("N/A")); // the parser still marks it
        QCOMPARE(window.form->Sensors[0].temperature.load(), -40);
    }

    void trayAnimationStopsAtEveryEvaluation()
    {
        WindowFixture window;
        SetUpSensors(*window.form);
        window.form->Tray->SetAnimate(true);
        Poll(window, Reading());
        QVERIFY(!window.form->Tray->Animating());
    }
};

QTEST_MAIN(TestStatusPresentation)
#include "tst_status_presentation.moc"
