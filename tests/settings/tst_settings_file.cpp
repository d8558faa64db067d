// The settings file as people, other tools and accidents leave it: written by hand in the
// plain form, holding damaged numbers, garbage or a cut-off end, a folder in its place, and
// the leftovers of a save killed half-way. What the user sees is checked on the real window.
#include "app/WindowFixture.h"
#include "settings/RegistryValue.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace koldan;

namespace {

const char* const kKilledSaveMode = "KOLDAN_TEST_KILLED_SAVE";
const char* const kOtherUserMode = "KOLDAN_TEST_OTHER_USER";

QString Path()
{
    return SettingsKey::Location();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every line a section or a value: nothing left that a reader could not parse.
bool ParsesCleanly(const QByteArray& file)
{
    const QList<QByteArray> lines = file.split('\n');
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) {
        return line.isEmpty() || (line.startsWith('[') && line.endsWith(']')) || line.contains('=');
    });
}

void RemoveEverything()
{
    QDir(QFileInfo(Path()).absolutePath()).removeRecursively();
}

// What a save does, up to the moment the process is killed: the lock taken, the new copy
// half written beside the file (named, as where the folder takes no unnamed files).
int SaveKilledHalfWay(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLockFile lock(Path() + ".lock");
    if (!lock.lock())
        return 1;
    QTemporaryFile copy(Path() + ".XXXXXX");
    copy.setAutoRemove(false);
    if (!copy.open() || copy.fileName().isEmpty()) // the name makes the file show
        return 2;
    copy.write("[General]\nBootIn");
    copy.flush();
    ::raise(SIGKILL);
    return 3;
}

// A load and a store by a user who may not read the file: what he is told, one line each.
int LoadAsAnotherUser(int argc, char** argv)
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 1;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    SetMessagePresenter([&out](const QString& text) { out << "box: " << text << '\n'; });
    SettingsReport::Attach(&app, [&out](const QString& text) { out << "bar: " << text << '\n'; });
    {
        const SettingsReport::Gathering oneBox;
        const std::optional<int> boot = SettingsKey::OpenForLoad().ReadInteger("BootIndex");
        out << "BootIndex " << (boot ? QString::number(*boot) : QString("missing")) << '\n';
    }
    try {
        SettingsKey::OpenForStore().WriteInteger("BootIndex", 1);
    } catch (const SettingsError& error) {
        out << "thrown: " << error.what() << '\n';
    }
    return 0;
}

QStringList Leftovers()
{
    const QFileInfo file(Path());
    QStringList names = file.absoluteDir().entryList(QDir::Files | QDir::Hidden);
    names.removeAll(file.fileName());
    names.removeAll(file.fileName() + ".broken");
    return names;
}

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void init() { RemoveEverything(); }
    void cleanup() { RemoveEverything(); }

    void storedForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("integer"); // invalid: a wrong type
        QTest::addColumn<QVariant>("boolean");
        QTest::newRow("typed") << "dword:0000000a" << QVariant(10) << QVariant(true);
        QTest::newRow("typed negative") << "dword:fffffff6" << QVariant(-10) << QVariant(true);
        QTest::newRow("typed upper case") << "dword:0000000A" << QVariant(10) << QVariant(true);
        QTest::newRow("typed zero") << "dword:00000000" << QVariant(0) << QVariant(false);
        QTest::newRow("plain") << "7" << QVariant(7) << QVariant(true);
        QTest::newRow("plain zero") << "0" << QVariant(0) << QVariant(false);
        QTest::newRow("plain negative") << "-50" << QVariant(-50) << QVariant(true);
        QTest::newRow("plain lowest")
            << "-2147483648" << QVariant(-2147483647 - 1) << QVariant(true);
        QTest::newRow("true") << "true" << QVariant() << QVariant(true);
        QTest::newRow("false") << "false" << QVariant() << QVariant(false);
        QTest::newRow("plus sign") << "dword:+000000a" << QVariant() << QVariant();
        QTest::newRow("blank") << "dword: 000000a" << QVariant() << QVariant();
        QTest::newRow("0x") << "dword:0x00000a" << QVariant() << QVariant();
        QTest::newRow("short") << "dword:a" << QVariant() << QVariant();
        QTest::newRow("not hex") << "dword:0000000g" << QVariant() << QVariant();
        QTest::newRow("plain plus") << "+7" << QVariant() << QVariant();
        QTest::newRow("plain hex") << "0x7" << QVariant() << QVariant();
        QTest::newRow("plain blank") << "7 " << QVariant() << QVariant();
        QTest::newRow("too large") << "2147483648" << QVariant() << QVariant();
        QTest::newRow("text") << "not a number" << QVariant() << QVariant();
        QTest::newRow("binary") << "hex:01" << QVariant() << QVariant();
    }
    void storedForms()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, integer);
        QFETCH(QVariant, boolean);
        const std::optional<int> asInteger = DecodeInteger(stored);
        QCOMPARE(asInteger.has_value(), integer.isValid());
        if (asInteger)
            QCOMPARE(*asInteger, integer.toInt());
        const std::optional<bool> asBoolean = DecodeBoolean(stored);
        QCOMPARE(asBoolean.has_value(), boolean.isValid());
        if (asBoolean)
            QCOMPARE(*asBoolean, boolean.toBool());
    }

    void damagedBinaryIsAWrongType_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("blank") << "hex: 1";
        QTest::newRow("one digit") << "hex:1";
        QTest::newRow("0x") << "hex:0x,01";
        QTest::newRow("sign") << "hex:+1,02";
        QTest::newRow("empty pair") << "hex:01,,02";
    }
    void damagedBinaryIsAWrongType()
    {
        QFETCH(QString, stored);
        QCOMPARE(DecodeBinary(stored), std::nullopt);
        QCOMPARE(DecodeBinary("hex:00,ff,1A"),
                 std::optional<QByteArray>(QByteArray("\x00\xff\x1a", 3)));
    }

    // What a start shows for a settings file of each form.
    void fileLoads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("celsius");
        QTest::addColumn<int>("param1");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("sensor2");
        QTest::addColumn<QString>("higherLower2");
        QTest::addColumn<int>("warning2");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("plain form, by hand")
            << QByteArray("[General]\nFahrenCel=0\nParam1Index=7\nDisplayLine1P=My text\n"
                          "Sensor2=Ambient\nSensor2HL=true\nSensor2Warn=-3\nBootIndex=40\n"
                          "Display Update Interval=1\n")
            << false << 7 << "My text"
            << "Ambient"
            << "Higher" << -3 << "-40" << 10000 << QStringList();
        QTest::newRow("plain form, no section, text with a comma")
            << QByteArray("FahrenCel=false\nDisplayLine1P=Speed, Load\nSensor2HL=false\n"
                          "Sensor2=Pump\n")
            << false << 5 << "Speed, Load"
            << "Pump"
            << "Lower" << 5 << "-33" << 5000 << QStringList();
        QTest::newRow("typed form")
            << QByteArray("[General]\nFahrenCel=dword:00000001\nParam1Index=dword:00000002\n"
                          "DisplayLine1P=sz:dword:1\nSensor2=Ambient\nSensor2HL=dword:00000001\n"
                          "Sensor2Warn=dword:fffffffd\nBootIndex=dword:0000000a\n"
                          "Display%20Update%20Interval=dword:00000003\n")
            << true << 2 << "dword:1"
            << "Ambient"
            << "Higher" << -3 << "-10" << 60000 << QStringList();
        // Each bad value keeps its default; every value after it still loads.
        QTest::newRow("wrong types and damaged numbers")
            << QByteArray("[General]\nSensor2=Ambient\nSensor2HL=Higher\nSensor2Warn=7\n"
                          "Param1Index=dword: 000000a\nDisplayLine1P=Fast\nBootIndex=hex: 1\n"
                          "FahrenCel=not a number\nDisplay%20Update%20Interval=1\n")
            << true << 5 << "Fast"
            << "Ambient"
            << "Lower" << 7 << "-33" << 10000
            << QStringList{"Error: Invalid data type for 'Sensor2HL'\n"
                           "Invalid data type for 'Param1Index'\n"
                           "Invalid data type for 'BootIndex'\n"
                           "Invalid data type for 'FahrenCel'"};
        QTest::newRow("damaged typed numbers")
            << QByteArray("[General]\nSensor2Warn=dword:+000000a\nParam1Index=dword:0x000001\n"
                          "FahrenCel=dword:0000000z\nDisplay%20Update%20Interval=dword:00000001\n")
            << true << 5 << "Speed Load Temp"
            << "Optional"
            << "Lower" << 5 << "-33" << 10000
            << QStringList{"Error: Invalid data type for 'Sensor2Warn'\n"
                           "Invalid data type for 'Param1Index'\n"
                           "Invalid data type for 'FahrenCel'"};
    }
    void fileLoads()
    {
        QFETCH(QByteArray, file);
        WriteFile(Path(), file);
        WindowFixture window(true, true, [](SimulatedUnit& unit) {
            for (int sensor = 3; sensor <= 5; ++sensor)
                unit.ForceTemperatureTenths(sensor, 250);
        });
        TForm1& form = *window.form;
        QTEST(form.UseCelsius, "celsius");
        QTEST(form.CelsiusRadioButton->isChecked(), "celsius");
        QTEST(form.DispParam[0]->currentIndex(), "param1");
        QTEST(form.PrimaryTextComboBox->currentText(), "primary");
        QTEST(form.SetupSensorComboBox[1]->currentText(), "sensor2");
        QTEST(form.ParHighLow[1]->currentText(), "higherLower2");
        QTEST(form.SensorAlm[1]->value(), "warning2");
        QTEST(form.BootTempComboBox->currentText(), "boot");
        QTEST(form.DisplayIntervalTimer->interval(), "intervalMs");
        QTEST(window.messages, "messages");
        QCOMPARE(ReadFile(Path()), file); // loading writes nothing back
    }

    void damagedFileIsKeptBeforeItIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        static const char garbage[] = "\x7f"
                                      "ELF\x01\x02\x03\n\xff\xfe garbage\n"
                                      "BootIndex=dword:00000028\n\x00\x01\x02";
        QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1);
        QTest::newRow("cut off in a name")
            << QByteArray("[General]\nBootIndex=dword:00000028\nSensor1W");
        QTest::newRow("cut off in a section") << QByteArray("BootIndex=dword:00000028\n[Gen");
    }
    void damagedFileIsKeptBeforeItIsRewritten()
    {
        QFETCH(QByteArray, file);
        WriteFile(Path(), file);
        const QString kept = Path() + ".broken";
        WriteFile(kept, "an older damaged file");
        WindowFixture window;
        TForm1& form = *window.form;
        QCOMPARE(window.messages,
                 QStringList{QString("Error: The settings file \"%1\" is damaged: what could be "
                                     "read is used, and the file as it was is kept as \"%2\".")
                                 .arg(Path(), kept)});
        QCOMPARE(form.BootTempComboBox->currentText(), QString("-40")); // what could be read
        QCOMPARE(ReadFile(kept), file);                                 // the newest only

        form.DisplayIntervalTimerTimer(); // the first store rewrites the file
        Choose(form.BootTempComboBox, 20);
        form.WriteChangesTimerTimer();
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(ReadFile(kept), file);
        QVERIFY(ParsesCleanly(ReadFile(Path())));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(20));
        QCOMPARE(SettingsKey::OpenForLoad().ReadText("DisplayLine1P"),
                 std::optional<QString>("Speed Load Temp"));
    }

    void fileDamagedWhileRunningIsKeptAtTheNextStore()
    {
        WindowFixture window;
        const QByteArray file("[General]\nBootIndex=dword:00000028\ngarbage\n");
        WriteFile(Path(), file);
        Choose(window.form->BootTempComboBox, 20);
        window.form->WriteChangesTimerTimer();
        QCOMPARE(window.messages.size(), 1);
        QVERIFY(window.messages[0].contains("is damaged"));
        QCOMPARE(ReadFile(Path() + ".broken"), file);
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(20));
    }

    // A folder where the file belongs: the file can be neither read nor written.
    void unusableFileIsToldOnceThenInTheStatusBar()
    {
        QVERIFY(QDir().mkpath(Path()));
        WindowFixture window;
        TForm1& form = *window.form;
        QCOMPARE(window.messages,
                 QStringList{QString("Error: The settings file \"%1\" cannot be read (Is a "
                                     "directory); the defaults are used.")
                                 .arg(Path())});
        QCOMPARE(form.BootTempComboBox->currentText(), QString("-33"));

        const QString notSaved = QString("Settings not saved (Is a directory): %1").arg(Path());
        for (int save = 0; save < 3; ++save) {
            form.DisplayIntervalTimerTimer();
            Choose(form.BootTempComboBox, 10 + save);
            form.SensorAlm[0]->setValue(-20 - save);
            form.WriteChangesTimerTimer();
        }
        QCOMPARE(window.messages.size(), 1); // no box per save
        QCOMPARE(form.StatusQueue()->Count(), 1);
        form.StatusTimerTimer();
        QCOMPARE(form.MainStatusBar->currentMessage(), notSaved);
        form.DisplayIntervalTimerTimer();
        QVERIFY(form.StatusQueue()->Texts() == std::deque<QString>{notSaved}); // still said
    }

    // The file of another user (root cannot be refused: the reading process gives up root).
    void unreadableFileIsToldOnceWithTheSystemsReason()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.path() + "/Arvenic";
        QVERIFY(QDir().mkpath(folder));
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther;
        QFile::setPermissions(home.path(), open);
        QFile::setPermissions(folder, open);
        const QString path = folder + "/Frostik controler.conf";
        WriteFile(path, "[General]\nBootIndex=dword:00000028\n");
        QFile::setPermissions(path, QFileDevice::Permissions());

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kOtherUserMode, "1");
        environment.insert("XDG_CONFIG_HOME", home.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        const QString told = QString::fromLocal8Bit(child.readAllStandardOutput());
        QCOMPARE(told, QString("BootIndex missing\n"
                               "box: Error: The settings file \"%1\" cannot be read (Permission "
                               "denied); the defaults are used.\n"
                               "bar: Settings not saved (Permission denied): %1\n")
                           .arg(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QCOMPARE(ReadFile(path), QByteArray("[General]\nBootIndex=dword:00000028\n"));
    }

    void leftoversOfAKilledSaveAreRemovedAtStart()
    {
        const QByteArray file("[General]\nBootIndex=dword:00000028\n");
        WriteFile(Path(), file);
        WriteFile(Path() + ".broken", "kept from before");
        for (int killed = 0; killed < 2; ++killed) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(kKilledSaveMode, "1");
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        }
        QCOMPARE(Leftovers().size(), 3); // two half-written copies and the lock
        WindowFixture window;
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(", ")));
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(window.form->BootTempComboBox->currentText(), QString("-40"));
        QCOMPARE(ReadFile(Path()), file);
        QCOMPARE(ReadFile(Path() + ".broken"), QByteArray("kept from before"));
    }

    void aSaveUnderWayElsewhereIsLeftAlone()
    {
        WriteFile(Path(), "[General]\nBootIndex=dword:00000028\n");
        QLockFile saving(Path() + ".lock");
        QVERIFY(saving.lock());
        WriteFile(Path() + ".a1B2c3", "[General]\nBoot");
        WindowFixture window;
        QCOMPARE(ReadFile(Path() + ".a1B2c3"), QByteArray("[General]\nBoot"));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kKilledSaveMode))
        return SaveKilledHalfWay(argc, argv);
    if (qEnvironmentVariableIsSet(kOtherUserMode))
        return LoadAsAnotherUser(argc, argv);
    QApplication app(argc, argv);
    TestSettingsFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_file.moc"
