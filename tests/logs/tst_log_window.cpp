// The logs as the window keeps them: the records it writes, the "Misc." page's buttons,
// and the once-a-run size check with its dialogs, answered as a user would answer them.
#include "app/ClearLogDialog.h"
#include "app/ReminderDialog.h"
#include "app/WindowFixture.h"
#include "common/DiskRoom.h"
#include "logs/LogFile.h"
#include "logs/LogSizeReminder.h"
#include "logs/LogTestFiles.h"
#include "settings/SettingsKey.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/resource.h>

using namespace koldan;

namespace {

// Drives the real main window over a simulated unit and checks the operation and error logs it
// keeps. It covers the columns of the records it writes, a refused write, and the "Misc." page's
// clear and view buttons. It also covers the size check run from the maintenance timer: the error
// log is trimmed, and the clear and remind-later dialogs are answered button by button. Each test
// starts from an empty application data folder and no settings key. DrainStatus then leaves only
// the test's own texts in the status queue, and RunMaintainTick fires the check at once instead of
// after its delay. The fixed moment kNow is what the reminder's clock returns, so stored "Next
// Remind" values can be computed exactly.
const QDateTime kNow(QDate(2004, 3, 1), QTime(14, 0));

// Both logs live directly in the application data folder, which init removes before every test.
QString LogPath(const char* name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + '/' + name;
}

// The file's lines without their CR LF.
QList<QByteArray> Lines(const QString& path)
{
    // Splitting "a\r\nb\r\n" on LF gives "a\r", "b\r" and an empty last piece; the empty piece is
    // dropped and the CRs chopped, leaving "a" and "b".
    QList<QByteArray> lines = ReadAll(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// A record's 38 columns (the tab after the last one ends the line).
QList<QByteArray> Columns(const QByteArray& line)
{
    // The trailing tab makes split yield one empty last piece, which is removed, so a full record
    // gives exactly 38 entries.
    QList<QByteArray> columns = line.split('\t');
    if (columns.last().isEmpty())
        columns.removeLast();
    return columns;
}

// Whole days from the fixed origin date plus the fraction of the day already passed; 14:00 adds
// 50400000 / 86400000 = 0.5833.
double Days(const QDateTime& moment)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(moment.date())) +
           moment.time().msecsSinceStartOfDay() / 86400000.0;
}

// The double's bit pattern as eight little-endian bytes, the binary form in which the rows store a
// "Next Remind" value.
QByteArray DoubleBytes(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

// Reverses DoubleBytes; an absent value or one that is not eight bytes gives NaN, which makes any
// later closeness comparison fail.
double StoredNextRemind()
{
    const std::optional<QByteArray> bytes = SettingsKey::OpenForLoad().ReadBinary("Next Remind");
    if (!bytes || bytes->size() != 8)
        return qQNaN();
    const quint64 bits = qFromLittleEndian<quint64>(bytes->constData());
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Only what the test does reaches the status queue from here on: the simulated unit reports
// "POWER UP" and "BOOT DELAY" for its first polls, which a slow run would see.
void DrainStatus(MainWindow& form)
{
    UnitSession& session = form.Session();
    session.StatusTimer().stop();
    session.PollTimer().stop();
    Settle(form); // a poll already on its way reports before the queue is emptied
    // Everything queued so far is taken out, so Posted later sees only what the test caused.
    while (!session.StatusQueue()->Empty())
        session.StatusQueue()->TakeOldest();
}

// A snapshot of the queued texts, oldest first, for direct comparison with a row's expected list.
QStringList Posted(MainWindow& form)
{
    QStringList texts;
    for (const QString& text : form.Session().StatusQueue()->Texts())
        texts << text;
    return texts;
}

// The dialog of this type open over the window, once it has opened (within 5 s); or none.
template <typename Dialog> Dialog* OpenDialog()
{
    Dialog* dialog = nullptr;
    const auto open = [&dialog] {
        dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        return dialog != nullptr;
    };
    // qWaitFor keeps the event loop running while it polls, so a dialog opened by a queued step
    // still gets the chance to appear.
    return QTest::qWaitFor(open, 5000) ? dialog : nullptr;
}

// The check 30 s after start-up, without the 30 s: the timer is restarted with no delay
// and the call returns once its tick has run.
bool RunMaintainTick(MainWindow& form)
{
    // The spy is attached before the restart, so a tick that fires at once is still counted.
    QTimer& timer = form.Session().MaintainTimer();
    QSignalSpy fired(&timer, &QTimer::timeout);
    timer.start(0);
    // Success also needs the timer to be stopped after its tick, so the check must not rearm
    // itself.
    return fired.wait(15000) && !timer.isActive();
}

} // namespace

class TestLogWindow : public QObject {
    Q_OBJECT
private slots:
    // Removes both logs and the stored settings, so no test sees another's files or a remembered
    // reminder.
    void init()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        SettingsKey::DeleteKey();
    }

    void recordsComeFromTheWindow()
    {
        // The lambda adjusts the simulated unit before the window starts polling it.
        WindowFixture window(true, true, [](SimulatedUnit& unit) {
            unit.ForceTemperatureTenths(4, 250); // sensor 4 fitted, 3 and 5 absent
        });
        MainWindow& form = *window.form;
        UnitSession& session = form.Session();
        QCOMPARE(session.OperationLog()->FileName(), LogPath("Operatation.log"));
        QCOMPARE(session.ErrorLog()->FileName(), LogPath("Error.log"));

        // The start-up record, taken before the unit has reported anything.
        QList<QByteArray> lines = Lines(LogPath("Operatation.log"));
        // Header, a line holding a single space, then the start-up record.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0] + "\r\n", FormatLogHeader());
        QCOMPARE(lines[1], QByteArray(" "));
        QList<QByteArray> record = Columns(lines[2]);
        QCOMPARE(record.size(), 38);
        // Column 7 carries the Line1 timer's interval. Column 11 is -1 until a status answer
        // arrives and 1234 after the poll below.
        QCOMPARE(record[7], QByteArray::number(session.Line1Timer().interval()));
        QCOMPARE(record[11], QByteArray("-1"));
        QCOMPARE(record[37], QByteArray("Initializing"));
        // The error log is created only by the first error record.
        QVERIFY(!QFile::exists(LogPath("Error.log")));

        // After a status answer, with a sensor name the user typed holding a tab.
        QVERIFY(Poll(form));
        QLineEdit* name = Find<QComboBox>(form, "SetupSensorComboBox4")->lineEdit();
        name->setText("Pu\tmp");
        // setText does not emit textEdited, so the signal is raised by hand for the session to
        // take the typed name; index 3 is sensor 4.
        emit name->textEdited(name->text());
        QCOMPARE(session.Sensors()[3].name, QString("Pu\tmp"));
        Find<QSlider>(form, "HeatingSlider")->setValue(8); // no reduction to confirm above 70 %
        session.WriteErrorRecord();
        lines = Lines(LogPath("Error.log"));
        QCOMPARE(lines.size(), 3);
        record = Columns(lines[2]);
        QCOMPARE(record.size(), 38);
        const StatusRecord& status = session.Packets().Status;
        QCOMPARE(record[3], QByteArray::number(status.RearFanRpm));
        QCOMPARE(record[4], QByteArray::number(status.FrontFanRpm));
        QCOMPARE(record[5], Find<QComboBox>(form, "PrimaryTextComboBox")->currentText().toLatin1());
        QCOMPARE(record[8],
                 Find<QComboBox>(form, "WarningHandlingComboBox")->currentText().toLatin1());
        QCOMPARE(record[9], QByteArray("-33"));
        QCOMPARE(record[10], QByteArray("80"));
        QCOMPARE(record[11], QByteArray("1234"));
        // Each sensor spans five columns: 22 to 26 for sensor 3 and 27 to 31 for sensor 4. The
        // absent sensor reads N/A with -99, and the tab in the name comes out as a space, so the
        // record keeps its 38 columns.
        const QByteArray sensor3 = record.mid(22, 5).join('|');
        const QByteArray sensor4 = record.mid(27, 5).join('|');
        QCOMPARE(sensor3, QByteArray("N/A|-99|5|0|0"));
        QCOMPARE(sensor4, QByteArray("Pu mp|25|5|0|0"));
        QCOMPARE(record[37], Find<QLabel>(form, "SystemStatPanel")->text().toLatin1());
        QVERIFY(window.messages.isEmpty());

        // A boot temperature that is no number (none chosen): the message, and no record.
        const QByteArray before = ReadAll(LogPath("Error.log"));
        // With no boot entry chosen, its text is empty. The integer conversion fails, the message
        // is shown, and the error log stays byte for byte as before.
        window.Settings().SetBootIndex(-1);
        session.WriteErrorRecord();
        QCOMPARE(window.messages, QStringList{"Error: '' is not a valid integer value"});
        QCOMPARE(ReadAll(LogPath("Error.log")), before);
    }

    // The start-up record names the locations stored for sensors 2 to 5; a sensor the user
    // never placed has no name yet.
    void startRecordNamesTheStoredSensors()
    {
        {
            // The inner scope ends the store handle before the window starts and reads the sensor
            // names.
            SettingsKey key = SettingsKey::OpenForStore();
            key.WriteText("Sensor2", "Ambient");
            key.WriteText("Sensor4", "Compressor");
            key.WriteText("Sensor5", "Optional");
        }
        WindowFixture window;
        const QList<QByteArray> lines = Lines(LogPath("Operatation.log"));
        QCOMPARE(lines.size(), 3);
        const QList<QByteArray> record = Columns(lines[2]);
        QCOMPARE(record.size(), 38);
        // Sensor 1 is named without any stored value, and sensor 3, never stored, gets an empty
        // column.
        QCOMPARE(record[12], QByteArray("Evaporator"));
        QCOMPARE(record[17], QByteArray("Ambient"));
        QCOMPARE(record[22], QByteArray(""));
        QCOMPARE(record[27], QByteArray("Compressor"));
        QCOMPARE(record[32], QByteArray("Optional"));
        QVERIFY(window.messages.isEmpty());
    }

    void refusedRecordKeepsTheLog()
    {
        WindowFixture window;
        // The first error record creates the file, giving a non-empty baseline to compare against.
        window.Session().WriteErrorRecord();
        const QByteArray before = ReadAll(LogPath("Error.log"));
        QVERIFY(!before.isEmpty());
        {
            const DiskRoom full(64);
            // This second record is refused while the DiskRoom is in scope; one message must name
            // the file, and the log must keep its earlier bytes.
            window.Session().WriteErrorRecord();
        }
        QCOMPARE(window.messages.size(), 1);
        QVERIFY2(window.messages[0].startsWith("Error: Cannot write file \"" +
                                               LogPath("Error.log") + "\""),
                 qPrintable(window.messages[0]));
        QCOMPARE(ReadAll(LogPath("Error.log")), before);
    }

    void clearButtonAsks_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("undeletable");
        QTest::newRow("OK") << true << false;
        QTest::newRow("Cancel") << false << false;
        // The last row puts a folder where the log was, so the delete that follows the OK fails.
        QTest::newRow("OK, but the log cannot go") << true << true;
    }
    void clearButtonAsks()
    {
        QFETCH(bool, ok);
        QFETCH(bool, undeletable);
        WindowFixture window;
        MainWindow& form = *window.form;
        // Keeps start-up texts out of the queue, so the "Log Cleared" check sees only the clear's
        // own post.
        DrainStatus(form);
        if (undeletable) {
            // A folder in the log's place: unlinking it fails, also for root.
            QVERIFY(QFile::remove(LogPath("Operatation.log")));
            QVERIFY(QDir().mkpath(LogPath("Operatation.log") + "/keep"));
        }
        const QByteArray before = ReadAll(LogPath("Operatation.log"));
        Find<QPushButton>(form, "ClearLogButton")->click();
        QMessageBox* box = OpenDialog<QMessageBox>();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Confirm Delete"));
        QCOMPARE(box->text(), QString("Are you sure, you want to Clear the operation log?"));
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        // The box is window-modal and does not block the test, so the file can be checked before
        // any answer is given.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(QFile::exists(LogPath("Operatation.log")), true); // nothing before the answer
        box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        QVERIFY(!QApplication::activeModalWidget());
        if (undeletable) {
            QCOMPARE(window.messages.size(), 1);
            QVERIFY2(window.messages[0].startsWith("Error: Cannot delete file \"" +
                                                   LogPath("Operatation.log") + "\""),
                     qPrintable(window.messages[0]));
            // A failed delete shows the error message but posts no "Log Cleared".
            QCOMPARE(Posted(form), QStringList{});
            return;
        }
        if (ok) {
            QVERIFY(!QFile::exists(LogPath("Operatation.log")));
            QCOMPARE(Posted(form), QStringList{"Log Cleared"});
            // The next record starts the file afresh.
            form.Session().OperationLog()->AppendRecord(LogRecord());
            // After a clear, the first append writes the header and spacer again before the
            // record, giving three lines.
            QCOMPARE(Lines(LogPath("Operatation.log")).size(), 3);
        } else {
            QCOMPARE(ReadAll(LogPath("Operatation.log")), before);
            QCOMPARE(Posted(form), QStringList{});
        }
        QVERIFY(window.messages.isEmpty());
    }

    // The window closed while the user was asked: the answer that comes after clears nothing.
    void answerAfterTheWindowClosed_data()
    {
        QTest::addColumn<bool>("sizeCheck"); // else the "Misc." page's button
        QTest::newRow("size check") << true;
        QTest::newRow("clear button") << false;
    }
    void answerAfterTheWindowClosed()
    {
        QFETCH(bool, sizeCheck);
        WindowFixture window;
        MainWindow& form = *window.form;
        DrainStatus(form);
        // 167000 copies of the three-byte line give exactly 501000 bytes, a size that makes the
        // check offer clearing (500999 bytes does not).
        const QByteArray log = QByteArray("x\r\n").repeated(501000 / 3);
        WriteAll(LogPath("Operatation.log"), log);
        QAbstractButton* ok = nullptr;
        if (sizeCheck) {
            QVERIFY(RunMaintainTick(form));
            ClearLogDialog* dialog = OpenDialog<ClearLogDialog>();
            QVERIFY(dialog);
            ok = dialog->OkButton;
        } else {
            Find<QPushButton>(form, "ClearLogButton")->click();
            QMessageBox* box = OpenDialog<QMessageBox>();
            QVERIFY(box);
            ok = box->button(QMessageBox::Ok);
        }
        // The session ends while the dialog is still open; the OK that follows must leave the log
        // byte for byte unchanged.
        form.EndSession();
        ok->click();
        QCOMPARE(ReadAll(LogPath("Operatation.log")), log);
        QVERIFY(window.messages.isEmpty());
    }

    // The buttons run xdg-open (a stand-in first on PATH) and tell when it found no viewer.
    void viewButtonsOpenTheDesktopsViewer_data()
    {
        // With -1 no script is written, so PATH holds only an empty folder.
        QTest::addColumn<int>("exitStatus"); // -1: no xdg-open at all
        QTest::addColumn<QString>("posted");
        QTest::newRow("opened") << 0 << QString();
        QTest::newRow("no viewer") << 3
                                   << "No viewer could be started for Operatation.log: no "
                                      "viewer is set up for it";
        QTest::newRow("failed") << 4
                                << "No viewer could be started for Operatation.log: xdg-open "
                                   "ended with status 4";
        QTest::newRow("no xdg-open") << -1
                                     << "No viewer could be started for Operatation.log: "
                                        "xdg-open is not installed";
    }
    void viewButtonsOpenTheDesktopsViewer()
    {
        QFETCH(int, exitStatus);
        QFETCH(QString, posted);
        QTemporaryDir bin;
        const QString opened = bin.filePath("opened");
        if (exitStatus >= 0) {
            QFile opener(bin.filePath("xdg-open"));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            // The script saves its first argument into "opened" and exits with the row's status; 3
            // is reported as no viewer set up, and 4 by its number.
            opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" >'%1'\nexit %2\n")
                             .arg(opened)
                             .arg(exitStatus)
                             .toUtf8());
            opener.close();
            QVERIFY(opener.setPermissions(opener.permissions() | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8()); // none of the machine's own
        // The guard puts PATH back even when a failed check returns from the test early.
        const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });

        WindowFixture window;
        MainWindow& form = *window.form;
        DrainStatus(form);
        Find<QPushButton>(form, "ErrorViewButton")->click(); // no error log yet: nothing happens
        Find<QPushButton>(form, "ViewLogButton")->click();
        if (exitStatus >= 0) {
            // The stand-in viewer creates the file before it writes the path it was given.
            const auto written = [&opened] {
                QFile file(opened);
                return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll())
                                                      : QString();
            };
            // The viewer runs as its own process, so its record is polled for up to 10 s.
            QTRY_COMPARE_WITH_TIMEOUT(written(), LogPath("Operatation.log"), 10000);
        }
        if (posted.isEmpty()) {
            // When nothing may be posted, 300 ms gives a late post time to show up before the
            // empty queue is accepted.
            QTest::qWait(300);
            QCOMPARE(Posted(form), QStringList{});
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(Posted(form), QStringList{posted}, 10000);
        }
        QVERIFY(window.messages.isEmpty());
    }

    void sizeCheckTrimsTheErrorLog_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("kept");
        // Each line is 398 characters plus CR LF, 400 bytes. 150 lines (60000 bytes) are cut to
        // the newest 78 (31200 bytes); 125 lines (50000 bytes) stay as they are.
        QTest::newRow("60 kB: trimmed") << 150 << 78;
        QTest::newRow("50 kB: untouched") << 125 << 125;
    }
    void sizeCheckTrimsTheErrorLog()
    {
        QFETCH(int, lines);
        QFETCH(int, kept);
        WindowFixture window;
        QByteArray content;
        for (int i = 0; i < lines; ++i)
            content += QByteArray::number(i).leftJustified(398, '.') + "\r\n";
        WriteAll(LogPath("Error.log"), content);
        QVERIFY(RunMaintainTick(*window.form));
        // right() keeps whole lines from the end, so what remains is the newest lines.
        QCOMPARE(ReadAll(LogPath("Error.log")), content.right(400 * kept));

        // Grown again while the program runs: the daily trim (a day shortened here) applies
        // the same rule without the start's check.
        WriteAll(LogPath("Error.log"), content);
        window.Session().LogReminder()->SetTrimInterval(50);
        // A trimmed log is waited for; an untouched one is given some ticks to go wrong in.
        if (kept == lines)
            QTest::qWait(400);
        // The shortened trim interval lets the timer trim the regrown log again within the 10 s
        // poll.
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(LogPath("Error.log")), content.right(400 * kept), 10000);
        QVERIFY(window.messages.isEmpty());
    }

    void sizeCheckOffersClearing_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("otherDialogOpen");
        QTest::addColumn<QString>("answer"); // empty: no dialog may open
        QTest::addColumn<QStringList>("posted");
        QTest::addColumn<QVariant>("stores"); // invalid: the settings stay as they were
        QTest::addColumn<QStringList>("messages");

        const QVariant none;
        const QStringList canceled{"Log clear canceled"};
        const QStringList cleared{"Log Cleared"};
        const QStringList nothing;
        // The value a typed, unrecognised entry stores: the moment of the check itself.
        const QVariant now = Days(kNow);
        const QString wrong = "Error: Invalid data type for 'Next Remind'";
        QTest::newRow("500 kB") << 500999 << none << false << "" << nothing << none << nothing;
        QTest::newRow("501 kB, Ok")
            << 501000 << none << false << "Ok" << cleared << none << nothing;
        QTest::newRow("Cancel") << 501000 << none << false << "Cancel" << canceled << none
                                << nothing;
        QTest::newRow("close box")
            << 501000 << none << false << "close" << canceled << none << nothing;
        // "1 week" stores exactly seven days after kNow, and "1 Month" thirty days after it.
        QTest::newRow("1 week") << 501000 << none << false << "1 week" << canceled
                                << QVariant(Days(QDateTime({2004, 3, 8}, {14, 0}))) << nothing;
        QTest::newRow("1 Month") << 501000 << none << false << "1 Month" << canceled
                                 << QVariant(Days(QDateTime({2004, 3, 31}, {14, 0}))) << nothing;
        QTest::newRow("typed text")
            << 501000 << none << false << "typed" << canceled << now << nothing;
        // "Never" stores -1.0, which later suppresses the dialog, as the "never again" row shows.
        QTest::newRow("Never") << 501000 << none << false << "Never" << canceled << QVariant(-1.0)
                               << nothing;
        QTest::newRow("remind, then Cancel")
            << 501000 << none << false << "remind Cancel" << canceled << none << nothing;
        // A stored reminder 0.001 day (about 86 s) earlier than now lets the dialog open; the same
        // amount later keeps it closed.
        QTest::newRow("date passed") << 501000 << QVariant(DoubleBytes(now.toDouble() - 0.001))
                                     << false << "Cancel" << canceled << none << nothing;
        QTest::newRow("date to come") << 501000 << QVariant(DoubleBytes(now.toDouble() + 0.001))
                                      << false << "" << nothing << none << nothing;
        QTest::newRow("never again")
            << 501000 << QVariant(DoubleBytes(-1.0)) << false << "" << nothing << none << nothing;
        QTest::newRow("heater dialog open")
            << 501000 << none << true << "" << nothing << none << nothing;
        // An integer, a NaN or a four-byte value stored under "Next Remind" each give the same
        // message and no dialog.
        QTest::newRow("a number stored")
            << 501000 << QVariant(5) << false << "" << nothing << none << QStringList{wrong};
        QTest::newRow("no number stored")
            << 501000 << QVariant(DoubleBytes(std::numeric_limits<double>::quiet_NaN())) << false
            << "" << nothing << none << QStringList{wrong};
        QTest::newRow("4 bytes stored") << 501000 << QVariant(QByteArray(4, '\x01')) << false << ""
                                        << nothing << none << QStringList{wrong};
    }
    void sizeCheckOffersClearing()
    {
        QFETCH(int, bytes);
        QFETCH(QVariant, stored);
        QFETCH(bool, otherDialogOpen);
        QFETCH(QString, answer);
        QFETCH(QStringList, posted);
        QFETCH(QVariant, stores);
        QFETCH(QStringList, messages);

        // Integer rows are written with the integer type to provoke the type check; an invalid
        // variant stores nothing.
        if (stored.typeId() == QMetaType::Int)
            SettingsKey::OpenForStore().WriteInteger("Next Remind", stored.toInt());
        else if (stored.isValid())
            SettingsKey::OpenForStore().WriteBinary("Next Remind", stored.toByteArray());
        // A byte copy of the settings file, to show that rows storing nothing leave it untouched.
        const QByteArray settingsBefore = ReadAll(SettingsKey::Location());

        WindowFixture window;
        MainWindow& form = *window.form;
        // Fixing the clock makes the stored reminder times equal to the Days values computed in
        // the data rows.
        form.Session().LogReminder()->SetClock([] { return kNow; });
        DrainStatus(form);
        // bytes / 3 lines plus the remainder in 'x' gives exactly the row's size; 500999 is 166999
        // lines plus two bytes.
        const QByteArray log = QByteArray("x\r\n").repeated(bytes / 3) + QByteArray(bytes % 3, 'x');
        WriteAll(LogPath("Operatation.log"), log);
        // Setting the session's flag stands for another modal dialog, such as the heater's, being
        // open, which must keep the check from asking.
        form.Session().ModalDialogOpen() = otherDialogOpen;

        QVERIFY(RunMaintainTick(form));
        if (answer.isEmpty()) {
            QVERIFY(!QApplication::activeModalWidget());
        } else {
            ClearLogDialog* dialog = OpenDialog<ClearLogDialog>();
            QVERIFY(dialog);
            QVERIFY(form.Session().ModalDialogOpen());
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            QCOMPARE(dialog->windowTitle(), QString("Clear log file"));
            QCOMPARE(dialog->size(), QSize(303, 120));
            QCOMPARE(dialog->ClearLogGroupBox->title(), QString("Log Clearing"));
            // 501000 bytes appear as 501kb.
            QCOMPARE(dialog->SizeLabel->text(),
                     QString("Your operation log is getting big (501kb)."));
            QCOMPARE(dialog->QuestionLabel->text(), QString("Do you want to clear it now?"));
            QCOMPARE(dialog->OkButton->text(), QString("&Ok"));
            QCOMPARE(dialog->RemindButton->text(), QString("&Remind me later"));
            QCOMPARE(dialog->CancelButton->text(), QString("&Cancel"));
            // The buttons must run left to right: Ok, Remind me later, Cancel.
            QVERIFY(dialog->OkButton->x() < dialog->RemindButton->x());
            QVERIFY(dialog->RemindButton->x() < dialog->CancelButton->x());
            QCOMPARE(Posted(form), QStringList{}); // nothing before the answer
            if (answer == "Ok")
                dialog->OkButton->click();
            else if (answer == "Cancel")
                dialog->CancelButton->click();
            else if (answer == "close")
                dialog->close();
            else
                dialog->RemindButton->click();
        }
        // Every other answer is given in the remind-later dialog.
        if (!answer.isEmpty() && !QStringList{"Ok", "Cancel", "close"}.contains(answer)) {
            ReminderDialog* reminder = OpenDialog<ReminderDialog>();
            QVERIFY(reminder);
            QVERIFY(form.Session().ModalDialogOpen());
            QCOMPARE(reminder->windowTitle(), QString("Reminder"));
            QCOMPARE(reminder->size(), QSize(254, 95));
            QCOMPARE(reminder->ReminderLabel->text(), QString("Remind me again in:"));
            QStringList entries;
            for (int i = 0; i < reminder->ReminderComboBox->count(); ++i)
                entries << reminder->ReminderComboBox->itemText(i);
            QCOMPARE(entries,
                     QStringList({"1 day", "2 days", "3 days", "1 week", "1 Month", "Never"}));
            // The reminder starts on its first entry, "1 day".
            QCOMPARE(reminder->ReminderComboBox->currentIndex(), 0);
            if (answer == "remind Cancel") {
                reminder->CancelButton->click();
            } else {
                if (answer == "typed") {
                    QLineEdit* edit = reminder->ReminderComboBox->lineEdit();
                    edit->selectAll();
                    // Replacing the whole text with words that match no entry takes the typed-text
                    // path.
                    QTest::keyClicks(edit, "next year");
                } else {
                    // Selects the entry whose text equals the row's answer.
                    Choose(reminder->ReminderComboBox,
                           reminder->ReminderComboBox->findText(answer));
                }
                reminder->OkButton->click();
            }
        }

        QVERIFY(!QApplication::activeModalWidget());
        // The flag returns to what it was before the check, so the check's own dialogs must clear
        // it again.
        QCOMPARE(form.Session().ModalDialogOpen(), otherDialogOpen);
        QCOMPARE(Posted(form), posted);
        QCOMPARE(window.messages, messages);
        // Only "Ok" removes the log; every other answer leaves it with its original bytes.
        QCOMPARE(QFile::exists(LogPath("Operatation.log")), answer != "Ok");
        if (answer != "Ok")
            QCOMPARE(ReadAll(LogPath("Operatation.log")), log);
        // Invalid means settings byte for byte as before. A negative value must appear as exactly
        // these eight bytes, and any other must lie within 1e-6 day of the expected time.
        if (!stores.isValid()) {
            QCOMPARE(ReadAll(SettingsKey::Location()), settingsBefore);
        } else if (stores.toDouble() < 0) {
            QCOMPARE(SettingsKey::OpenForLoad().ReadBinary("Next Remind"),
                     std::optional(QByteArray::fromHex("000000000000f0bf")));
        } else {
            const double next = StoredNextRemind();
            QVERIFY2(std::abs(next - stores.toDouble()) < 1e-6, qPrintable(QString::number(next)));
        }
    }
};

// QTEST_MAIN supplies the application object the widgets need and runs every private slot in
// order.
QTEST_MAIN(TestLogWindow)
#include "tst_log_window.moc"
