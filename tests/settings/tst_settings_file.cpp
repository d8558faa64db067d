// The settings file as people, other tools and accidents leave it: written by hand in the
// plain form, holding damaged numbers, garbage or a cut-off end, a folder in its place, and
// the leftovers of a save killed half-way. What the user sees is checked on the real window.
#include "app/WindowFixture.h"
#include "common/DiskRoom.h"
#include "settings/RegistryValue.h"
#include "settings/SettingsKey.h"
#include "settings/SettingsReport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace koldan;

namespace {

// main checks these first: a child started with one of them set runs the matching helper from the
// same executable instead of the tests.
const char* const kKilledSaveMode = "KOLDAN_TEST_KILLED_SAVE";
const char* const kOtherUserMode = "KOLDAN_TEST_OTHER_USER";

QString Path()
{
    return SettingsKey::Location();
}

// Creates the parent folder first, since init and cleanup remove it. A failing QVERIFY here
// records the failure but returns only from this helper.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A missing or unreadable file reads as an empty array.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every line a section or a value: nothing left that a reader could not parse.
bool ParsesCleanly(const QByteArray& file)
{
    // Splitting on '\n' leaves an empty last piece when the file ends in a newline, which counts
    // as clean; every other line must be a bracketed section or contain '='.
    const QList<QByteArray> lines = file.split('\n');
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray& line) {
        return line.isEmpty() || (line.startsWith('[') && line.endsWith(']')) || line.contains('=');
    });
}

void RemoveEverything()
{
    // Removes the whole settings folder, with any lock, copy or .broken file beside the settings
    // file.
    QDir(QFileInfo(Path()).absolutePath()).removeRecursively();
}

// What a save does, up to the moment the process is killed: the lock taken, the new copy
// half written beside the file (named, as where the folder takes no unnamed files).
int SaveKilledHalfWay(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The same lock name that aSaveUnderWayElsewhereIsLeftAlone holds to stand for a save in
    // progress.
    QLockFile lock(Path() + ".lock");
    if (!lock.lock())
        return 1;
    // The XXXXXX is replaced by a random suffix, so each run leaves a differently named copy
    // beside the file.
    QTemporaryFile copy(Path() + ".XXXXXX");
    // Otherwise the copy would be removed with the object; SIGKILL runs no destructors, so both
    // the copy and the lock file stay on disk.
    copy.setAutoRemove(false);
    if (!copy.open() || copy.fileName().isEmpty()) // the name makes the file show
        return 2;
    // Half of a file: a section and a name cut short, with no newline at the end.
    copy.write("[General]\nBootIn");
    copy.flush();
    ::raise(SIGKILL);
    // Reached only if the signal did not end the process; the parent expects a crash exit.
    return 3;
}

// A load and a store by a user who may not read the file: what he is told, one line each.
int LoadAsAnotherUser(int argc, char** argv)
{
    // Root could read any file, so a root child first drops to id 65534: group before user, since
    // a process that has given up root may no longer change its group.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 1;
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Boxes and status-bar lines get their own prefix, so the parent checks which way each message
    // went, and in what order.
    SetMessagePresenter([&out](const QString& text) { out << "box: " << text << '\n'; });
    SettingsReport::Attach(&app, [&out](const QString& text) { out << "bar: " << text << '\n'; });
    {
        // Messages raised while this object lives are held and shown as one box when it ends: the
        // expected output has the box line after "BootIndex missing".
        const SettingsReport::Gathering oneBox;
        const std::optional<int> boot = SettingsKey::OpenForLoad().ReadInteger("BootIndex");
        out << "BootIndex " << (boot ? QString::number(*boot) : QString("missing")) << '\n';
    }
    // The expected output has a bar line and no "thrown:" line, so with an unreadable file the
    // store reports in the status bar instead of throwing.
    try {
        SettingsKey::OpenForStore().WriteInteger("BootIndex", 1);
    } catch (const SettingsError& error) {
        out << "thrown: " << error.what() << '\n';
    }
    return 0;
}

// Every value the program stores, as a long-used installation holds them.
void StoreEverything()
{
    // One key writes every value; the file must come out above 800 bytes for the full-disk rows.
    SettingsKey key = SettingsKey::OpenForStore();
    for (int i = 1; i <= 5; ++i) {
        key.WriteInteger(QString("Sensor%1Warn").arg(i), 40 + i);
        key.WriteInteger(QString("Sensor%1SDN").arg(i), 50 + i);
    }
    // Names with a comma and with quotes, and texts with a semicolon, '=' and outer blanks, check
    // that escaping survives a rewrite.
    const QStringList names{"Ambient", "Compressor", "Water, inlet", "Case \"top\""};
    for (int i = 2; i <= 5; ++i) {
        key.WriteText(QString("Sensor%1").arg(i), names[i - 2]);
        // Even-numbered sensors store true, odd ones false.
        key.WriteBoolean(QString("Sensor%1HL").arg(i), i % 2 == 0);
    }
    for (int i = 1; i <= 3; ++i)
        key.WriteInteger(QString("Param%1Index").arg(i), i + 2);
    key.WriteText("DisplayLine1P", "Koldan cooling; CPU at -33 C");
    key.WriteText("DisplayLine1S", "  Over = 5 GHz  ");
    key.WriteInteger("BootIndex", 40);
    key.WriteInteger("Warning handling Index", 1);
    key.WriteBoolean("FahrenCel", true);
    key.WriteInteger("Display Update Interval", 2);
    key.WriteText("Report address", "service@your-dealer.example");
    key.WriteBinary("Next Remind", QByteArray("\x00\x00\x00\x00\x40\x1d\xe3\x40", 8));
}

// The file as another program using the settings library in its own format writes and
// reads it, in a folder of its own so that nothing is shared with the program's instances.
struct LibraryFile {
    // folder is declared before path, so it is built first and filePath can be called in the
    // initialiser; the folder and its file go away with the object.
    LibraryFile() : path(folder.filePath("other.conf")) {}
    QTemporaryDir folder;
    QString path;
};

// What a value reads as, lists joined the way the program joins them.
QString AsText(const QVariant& value)
{
    // The library reads an unquoted value with commas as a string list; joining it with ", " gives
    // the text the program's reader is expected to return.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(", ")
                                                    : value.toString();
}

// Written by another tool: the program reads it afresh.
void WriteAsAnotherTool(const QByteArray& bytes)
{
    // After writing, the file is opened for append without writing anything, only to set its
    // modification time an hour back.
    WriteFile(Path(), bytes);
    QFile file(Path());
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime));
}

QStringList Leftovers()
{
    const QFileInfo file(Path());
    // QDir::Hidden lists dot files too; the settings file and its .broken copy are dropped, so
    // only stray copies and locks remain.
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
    // Removing the folder after each slot as well means no file, copy or lock passes from one test
    // to the next.
    void cleanup() { RemoveEverything(); }

    void storedForms_data()
    {
        QTest::addColumn<QString>("stored");
        // An invalid QVariant in a column means that decoder must refuse the stored string.
        QTest::addColumn<QVariant>("integer"); // invalid: a wrong type
        QTest::addColumn<QVariant>("boolean");
        QTest::newRow("typed") << "dword:0000000a" << QVariant(10) << QVariant(true);
        QTest::newRow("typed negative") << "dword:fffffff6" << QVariant(-10) << QVariant(true);
        QTest::newRow("typed upper case") << "dword:0000000A" << QVariant(10) << QVariant(true);
        QTest::newRow("typed zero") << "dword:00000000" << QVariant(0) << QVariant(false);
        QTest::newRow("plain") << "7" << QVariant(7) << QVariant(true);
        QTest::newRow("plain zero") << "0" << QVariant(0) << QVariant(false);
        // Any nonzero integer reads as true as well.
        QTest::newRow("plain negative") << "-50" << QVariant(-50) << QVariant(true);
        // Written as -2147483647 - 1 because 2147483648 alone does not fit an int, so the plain
        // literal would not be the int minimum.
        QTest::newRow("plain lowest")
            << "-2147483648" << QVariant(-2147483647 - 1) << QVariant(true);
        // "true" and "false" are booleans only, never integers.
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
        // One above the int maximum is refused, not wrapped.
        QTest::newRow("too large") << "2147483648" << QVariant() << QVariant();
        QTest::newRow("text") << "not a number" << QVariant() << QVariant();
        // A binary value is neither an integer nor a boolean.
        QTest::newRow("binary") << "hex:01" << QVariant() << QVariant();
    }
    void storedForms()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, integer);
        QFETCH(QVariant, boolean);
        const std::optional<int> asInteger = DecodeInteger(stored);
        // has_value must match the column's validity, and the value is compared only when both
        // exist.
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
        // Each byte needs exactly two hex digits between single commas; a blank, a sign, 0x or an
        // empty pair makes the whole value unreadable.
        QTest::newRow("one digit") << "hex:1";
        QTest::newRow("0x") << "hex:0x,01";
        QTest::newRow("sign") << "hex:+1,02";
        QTest::newRow("empty pair") << "hex:01,,02";
    }
    void damagedBinaryIsAWrongType()
    {
        QFETCH(QString, stored);
        QCOMPARE(DecodeBinary(stored), std::nullopt);
        // Valid digits in either case, 00, ff and 1A, give those three bytes.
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

        // Plain values: "true" for the comparison, -3 as a plain negative, boot index 40 shown as
        // "-40", and interval index 1 giving 10000 ms.
        QTest::newRow("plain form, by hand")
            << QByteArray("[General]\nFahrenCel=0\nParam1Index=7\nDisplayLine1P=My text\n"
                          "Sensor2=Ambient\nSensor2HL=true\nSensor2Warn=-3\nBootIndex=40\n"
                          "Display Update Interval=1\n")
            << false << 7 << "My text"
            << "Ambient"
            << "Higher" << -3 << "-40" << 10000 << QStringList();
        // A byte-order mark and CR LF line ends load as usual, and all other values keep their
        // defaults.
        QTest::newRow("saved by a Windows editor")
            << QByteArray("\xef\xbb\xbf[General]\r\nFahrenCel=0\r\nSensor2=Ambient\r\n") << false
            << 5 << "Speed Load Temp"
            << "Ambient"
            << "Lower" << 5 << "-33" << 5000 << QStringList();
        // With no section the values still load, and an unquoted comma in a text stays part of it.
        QTest::newRow("plain form, no section, text with a comma")
            << QByteArray("FahrenCel=false\nDisplayLine1P=Speed, Load\nSensor2HL=false\n"
                          "Sensor2=Pump\n")
            << false << 5 << "Speed, Load"
            << "Pump"
            << "Lower" << 5 << "-33" << 5000 << QStringList();
        // A backslash is a slash in a name; a slash at the start of a name means nothing.
        QTest::newRow("name with a leading backslash")
            << QByteArray("[General]\n\\Sensor2=Ambient\n\\\\Sensor2HL=true\n") << true << 5
            << "Speed Load Temp"
            << "Ambient"
            << "Higher" << 5 << "-33" << 5000 << QStringList();
        // "sz:" marks text, so "sz:dword:1" is the text "dword:1"; %20 is a blank in a name;
        // fffffffd is -3, a is boot index 10, and interval index 3 gives 60000 ms.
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
        // With no Sensor2 line its location stays "Optional".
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
        // Sensors 3 to 5 get a reading of 250 tenths, so the unit reports them fitted.
        WindowFixture window(true, true, [](SimulatedUnit& unit) {
            for (int sensor = 3; sensor <= 5; ++sensor)
                unit.ForceTemperatureTenths(sensor, 250);
        });
        MainWindow& form = *window.form;
        QTEST(window.Settings().UseCelsius(), "celsius");
        QTEST(Find<QRadioButton>(form, "CelsiusRadioButton")->isChecked(), "celsius");
        QTEST(Find<QComboBox>(form, "DispParam1")->currentIndex(), "param1");
        QTEST(Find<QComboBox>(form, "PrimaryTextComboBox")->currentText(), "primary");
        QTEST(Find<QComboBox>(form, "SetupSensorComboBox2")->currentText(), "sensor2");
        QTEST(Find<QComboBox>(form, "Par2HighLow")->currentText(), "higherLower2");
        QTEST(Find<LimitEdit>(form, "Sensor2Alm")->value(), "warning2");
        QTEST(Find<QComboBox>(form, "BootTempComboBox")->currentText(), "boot");
        QTEST(window.Session().Line1Timer().interval(), "intervalMs");
        QTEST(window.messages, "messages");
        QCOMPARE(ReadFile(Path()), file); // loading writes nothing back
    }

    void damagedFileIsKeptBeforeItIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The array holds a NUL, so its size comes from sizeof less the terminator rather than
        // from the string's length.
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
        // An older .broken file is there to show that the newest damaged file replaces it.
        WriteFile(kept, "an older damaged file");
        WindowFixture window;
        MainWindow& form = *window.form;
        QCOMPARE(window.messages,
                 QStringList{QString("Error: The settings file \"%1\" is damaged: what could be "
                                     "read is used, and the file as it was is kept as \"%2\".")
                                 .arg(Path(), kept)});
        auto* boot = Find<QComboBox>(form, "BootTempComboBox");
        // The damaged file's readable value, 0x28, is 40, shown as "-40".
        QCOMPARE(boot->currentText(), QString("-40")); // what could be read
        QCOMPARE(ReadFile(kept), file);                // the newest only

        window.Session().Display().OnLine1Tick(); // the first store rewrites the file
        QVERIFY(Settle(form));
        // A later store in the same run adds no box and leaves the kept copy as it is.
        Choose(boot, 20);
        QVERIFY(WriteChanges(form));
        QCOMPARE(window.messages.size(), 1);
        QCOMPARE(ReadFile(kept), file);
        // The rewritten file has only well-formed lines, and the Line1 tick's default text was
        // stored as well.
        QVERIFY(ParsesCleanly(ReadFile(Path())));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(20));
        QCOMPARE(SettingsKey::OpenForLoad().ReadText("DisplayLine1P"),
                 std::optional<QString>("Speed Load Temp"));
    }

    void fileDamagedWhileRunningIsKeptAtTheNextStore_data()
    {
        QTest::addColumn<QByteArray>("file");
        // 0x28 is 40, a value other than the 20 about to be stored; 0x14 in the next row is 20
        // itself, so the damage is noticed even when the value stored is already in the file.
        QTest::newRow("another value")
            << QByteArray("[General]\nBootIndex=dword:00000028\ngarbage\n");
        QTest::newRow("the value stored")
            << QByteArray("[General]\nBootIndex=dword:00000014\ngarbage\n");
    }
    void fileDamagedWhileRunningIsKeptAtTheNextStore()
    {
        QFETCH(QByteArray, file);
        // The fixture starts with no file; the damaged file appears only afterwards, as if written
        // while the program runs.
        WindowFixture window;
        WriteFile(Path(), file);
        Choose(Find<QComboBox>(*window.form, "BootTempComboBox"), 20);
        QVERIFY(WriteChanges(*window.form));
        QCOMPARE(window.messages.size(), 1);
        QVERIFY(window.messages[0].contains("is damaged"));
        QCOMPARE(ReadFile(Path() + ".broken"), file);
        QVERIFY(ParsesCleanly(ReadFile(Path())));
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(20));
    }

    // A folder where the file belongs: the file can be neither read nor written.
    void unusableFileIsToldOnceThenInTheStatusBar()
    {
        // mkpath on the file's own path leaves a folder where the file belongs.
        QVERIFY(QDir().mkpath(Path()));
        WindowFixture window;
        MainWindow& form = *window.form;
        DrainStatusQueue(form);
        UnitSession& session = window.Session();
        // The status bar would take its messages as they come: its queue is read as it stands.
        session.StatusTimer().stop();
        QCOMPARE(window.messages,
                 QStringList{QString("Error: The settings file \"%1\" cannot be read (Is a "
                                     "directory); the defaults are used.")
                                 .arg(Path())});
        auto* boot = Find<QComboBox>(form, "BootTempComboBox");
        QCOMPARE(boot->currentText(), QString("-33"));

        const QString notSaved = QString("Settings not saved (Is a directory): %1").arg(Path());
        // Each pass stores through the Line1 tick and then through a boot edit and a limit edit,
        // so several stores fail.
        for (int save = 0; save < 3; ++save) {
            session.Display().OnLine1Tick();
            Choose(boot, 10 + save);
            Find<LimitEdit>(form, "Sensor1Alm")->setValue(-20 - save);
            QVERIFY(WriteChanges(form));
        }
        QCOMPARE(window.messages.size(), 1); // no box per save
        // All the failures give one status line.
        QCOMPARE(session.StatusQueue()->Count(), 1);
        session.OnStatusTick();
        QCOMPARE(Find<QStatusBar>(form, "MainStatusBar")->currentMessage(), notSaved);
        session.Display().OnLine1Tick();
        // A further failing store queues the same line again once the tick has shown it.
        QVERIFY(session.StatusQueue()->Texts() == std::deque<QString>{notSaved}); // still said
    }

    // The file of another user (root cannot be refused: the reading process gives up root).
    void unreadableFileIsToldOnceWithTheSystemsReason()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString folder = home.path() + "/Arvenic";
        QVERIFY(QDir().mkpath(folder));
        // The owner keeps full rights and others get read and search, so the child under another
        // id reaches the folder but not the file, which gets no permission at all.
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
        // XDG_CONFIG_HOME points the child's settings into the temporary home, and the expected
        // path is built from it.
        environment.insert("XDG_CONFIG_HOME", home.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        const QString told = QString::fromLocal8Bit(child.readAllStandardOutput());
        // The load is told in a box and the store in the status bar, each once.
        QCOMPARE(told, QString("BootIndex missing\n"
                               "box: Error: The settings file \"%1\" cannot be read (Permission "
                               "denied); the defaults are used.\n"
                               "bar: Settings not saved (Permission denied): %1\n")
                           .arg(path));
        // Restoring the owner's read right shows the file itself was never changed.
        QFile::setPermissions(path, QFileDevice::ReadOwner);
        QCOMPARE(ReadFile(path), QByteArray("[General]\nBootIndex=dword:00000028\n"));
    }

    void leftoversOfAKilledSaveAreRemovedAtStart()
    {
        const QByteArray file("[General]\nBootIndex=dword:00000028\n");
        WriteFile(Path(), file);
        WriteFile(Path() + ".broken", "kept from before");
        // Two killed saves in a row: the second takes over the lock its dead predecessor left, so
        // two copies and one lock remain.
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
        // The start removes every leftover while no live process holds the lock, reports nothing
        // and leaves the file and its .broken copy as they were.
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(", ")));
        QVERIFY(window.messages.isEmpty());
        QCOMPARE(Find<QComboBox>(*window.form, "BootTempComboBox")->currentText(), QString("-40"));
        QCOMPARE(ReadFile(Path()), file);
        QCOMPARE(ReadFile(Path() + ".broken"), QByteArray("kept from before"));
    }

    // A disk that fills up while the file is being replaced: the save is reported as failed
    // and the file is left exactly as it was, with nothing beside it.
    void fullDiskKeepsTheFileWhole_data()
    {
        QTest::addColumn<int>("room"); // bytes; below 0: that much less than the file's size
        QTest::newRow("100") << 100;
        QTest::newRow("300") << 300;
        QTest::newRow("600") << 600;
        QTest::newRow("file size - 1") << -1;
    }
    void fullDiskKeepsTheFileWhole()
    {
        QFETCH(int, room);
        StoreEverything();
        const QByteArray before = ReadFile(Path());
        QVERIFY2(before.size() > 800, qPrintable(QString::number(before.size())));
        // A negative room counts back from the file's size, so -1 leaves room one byte short of
        // the whole file.
        const rlim_t bytes = room < 0 ? before.size() + room : room;

        WindowFixture window;
        MainWindow& form = *window.form;
        QVERIFY(window.messages.isEmpty());
        auto* boot = Find<QComboBox>(form, "BootTempComboBox");
        // Index 41 is the change whose store fails.
        Choose(boot, 41);
        {
            const DiskRoom full(bytes);
            window.Session().OnWriteChangesTick(); // the store; its frame goes out after
        }
        QVERIFY(Settle(form));
        QCOMPARE(window.messages,
                 QStringList{QString("Error: Failed to set data for 'BootIndex': the settings "
                                     "file \"%1\" cannot be written (File too large)")
                                 .arg(Path())});
        QCOMPARE(ReadFile(Path()), before);
        // The half-written copy is removed after the failure too.
        QVERIFY2(Leftovers().isEmpty(), qPrintable(Leftovers().join(", ")));

        // Later loads see the file as it is, and the next save with room lands whole.
        QCOMPARE(SettingsKey::OpenForLoad().ReadInteger("BootIndex"), std::optional<int>(40));
        QVERIFY(WriteChanges(form));
        Choose(boot, 42);
        QVERIFY(WriteChanges(form));
        QCOMPARE(window.messages.size(), 1);
        const SettingsKey key = SettingsKey::OpenForLoad();
        QCOMPARE(key.ReadInteger("BootIndex"), std::optional<int>(42));
        // The rewrite keeps quotes, outer blanks and binary bytes exactly as stored.
        QCOMPARE(key.ReadText("Sensor5"), std::optional<QString>("Case \"top\""));
        QCOMPARE(key.ReadText("DisplayLine1S"), std::optional<QString>("  Over = 5 GHz  "));
        QCOMPARE(key.ReadBinary("Next Remind"),
                 std::optional<QByteArray>(QByteArray("\x00\x00\x00\x00\x40\x1d\xe3\x40", 8)));
    }

    // The program writes the file byte for byte as the settings library writes it, and each
    // reads what the other wrote.
    void textIsWrittenAsTheSettingsLibraryWritesIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Compressor";
        QTest::newRow("comma") << "Speed, Load";
        QTest::newRow("semicolon and equals") << "a;b=c";
        QTest::newRow("quotes and backslashes") << "Case \"top\" C:\\dir\\";
        QTest::newRow("blanks around") << "  two  ";
        QTest::newRow("control characters") << QString("tab\tnew\nline\r\a\b\f\v");
        // A hex escape takes every hex digit after it, so the literal is split to end \x01 before
        // "1f"; the NUL is appended since a C string would end there.
        QTest::newRow("escapes before digits") << QString("x\x01"
                                                          "1f")
                                                      .append(QChar(0))
                                                      .append("7");
        QTest::newRow("non-ASCII")
            << QString::fromUtf8("Vorlauf \xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80");
        // Texts starting with @ look like the library's typed structures, so these rows check they
        // come back as text.
        QTest::newRow("at sign") << "@Variant(not one)";
        QTest::newRow("two at signs") << "@@x";
        QTest::newRow("empty") << "";
        QTest::newRow("typed-looking") << "dword:00000001";
    }
    void textIsWrittenAsTheSettingsLibraryWritesIt()
    {
        QFETCH(QString, text);
        {
            SettingsKey key = SettingsKey::OpenForStore();
            key.WriteText("Report address", text);
            key.WriteInteger("BootIndex", 40);
        }
        LibraryFile library;
        {
            QSettings other(library.path, QSettings::IniFormat);
            // The library gets the encoded text, as the program would store it, under the same two
            // names; the two files must match byte for byte.
            other.setValue("Report address", EncodeText(text));
            other.setValue("BootIndex", EncodeInteger(40));
        }
        const QByteArray ours = ReadFile(Path());
        QCOMPARE(ours, ReadFile(library.path));

        LibraryFile copy;
        // Our file, copied into another folder, reads back through the library as the same encoded
        // string.
        WriteFile(copy.path, ours);
        QCOMPARE(QSettings(copy.path, QSettings::IniFormat).value("Report address").toString(),
                 EncodeText(text));
        // And the program's own reader returns the original text from it.
        WriteAsAnotherTool(ours);
        QCOMPARE(SettingsKey::OpenForLoad().ReadText("Report address"), std::optional(text));
    }

    // A structure of the settings library cut short by the file's end (a quote still open, an
    // escape with nothing after it) is kept; written back before other values, it must not
    // run on into them.
    void structureCutShortByTheEndKeepsTheValuesAfterIt_data()
    {
        QTest::addColumn<QByteArray>("structure");
        QTest::addColumn<QByteArray>("written");
        // An open quote is closed on writing; a backslash at the end is dropped.
        QTest::newRow("open quote") << QByteArray("@,\"a") << QByteArray("Aardvark=@,\"a\"\n");
        QTest::newRow("escape at the end") << QByteArray("@,a\\") << QByteArray("Aardvark=@,a\n");
    }
    void structureCutShortByTheEndKeepsTheValuesAfterIt()
    {
        QFETCH(QByteArray, structure);
        QFETCH(QByteArray, written);
        // The file ends inside Aardvark's value, with no newline after it.
        WriteAsAnotherTool("[General]\nSensor2=Ambient\nAardvark=" + structure);
        SettingsKey::OpenForStore().WriteText("Report address", "x");
        const QByteArray file = ReadFile(Path());
        QVERIFY2(file.contains(written), file.constData());
        const SettingsKey key = SettingsKey::OpenForLoad();
        // Values written after the cut-short one still read whole.
        QCOMPARE(key.ReadText("Sensor2"), std::optional<QString>("Ambient"));
        QCOMPARE(key.ReadText("Report address"), std::optional<QString>("x"));
    }

    // Files written by hand or by other tools read as the settings library reads them, and a
    // file it finds damaged is found damaged.
    void handWrittenFileReadsAsTheSettingsLibraryReadsIt_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no section") << QByteArray("Sensor2=Ambient\n");
        QTest::newRow("CR LF") << QByteArray("[General]\r\nSensor2 = Ambient \r\n");
        QTest::newRow("CR only") << QByteArray("[General]\rSensor3=x\rSensor2=Ambient\r");
        QTest::newRow("comments") << QByteArray("; mine\n[General]\n  ;indented\n"
                                                "Sensor2=Ambient ; the cold side\n");
        QTest::newRow("unquoted list") << QByteArray("Sensor2=Front , Rear,,Top\n");
        QTest::newRow("trailing comma") << QByteArray("Sensor2=Front,\n");
        QTest::newRow("quoted parts") << QByteArray("Sensor2=\" a \"b c , \"d;e\"\n");
        QTest::newRow("blanks around quotes") << QByteArray("Sensor2=a \" b\" c \\t \n");
        QTest::newRow("quotes over a line end") << QByteArray("Sensor2=\"one\ntwo\"\nX=1\n");
        QTest::newRow("continued line") << QByteArray("Sensor2=one \\\n two\nX=1\n");
        QTest::newRow("escapes") << QByteArray("Sensor2=\\x41\\x42z\\101\\t\\q\\x\\\"\\'\\?\\\\\n");
        QTest::newRow("@String") << QByteArray("Sensor2=@String(a\\0b)\n");
        QTest::newRow("escaped names")
            << QByteArray("[General]\nSensor%32=Ambient\n%U0053ensor2x=1\n");
        QTest::newRow("later line wins") << QByteArray("Sensor2=first\nSensor2=second\n");
        QTest::newRow("value in another section")
            << QByteArray("[Other]\nSensor2=no\n[general]\nSensor2=Ambient\n");
        QTest::newRow("@@") << QByteArray("Sensor2=@@Ambient\n");
        QTest::newRow("library structure") << QByteArray("Sensor2=@ByteArray(abc)\n");
        QTest::newRow("at sign alone") << QByteArray("Sensor2=@home\n");
        QTest::newRow("@Invalid") << QByteArray("Sensor2=@Invalid()\nX=1\n");
        QTest::newRow("line without =") << QByteArray("Sensor2=Ambient\nSensor3\n");
        QTest::newRow("section not closed") << QByteArray("Sensor2=Ambient\n[General\nX=1\n");
        QTest::newRow("empty") << QByteArray("\n\n");
    }
    void handWrittenFileReadsAsTheSettingsLibraryReadsIt()
    {
        QFETCH(QByteArray, file);
        LibraryFile library;
        WriteFile(library.path, file);
        QSettings other(library.path, QSettings::IniFormat);
        // The library's reading is the reference, and its FormatError status marks a file it finds
        // damaged.
        const QVariant expected = other.value("Sensor2");
        const bool damaged = other.status() == QSettings::FormatError;

        WriteAsAnotherTool(file);
        QStringList told;
        // Boxes go to a list while the presenter is swapped; the previous one is restored so later
        // slots show boxes as before.
        const MessagePresenter previous =
            SetMessagePresenter([&told](const QString& text) { told << text; });
        std::optional<QString> read;
        QString error;
        try {
            read = SettingsKey::OpenForLoad().ReadText("Sensor2");
        } catch (const SettingsError& e) {
            error = e.what();
        }
        SetMessagePresenter(previous);
        // Three outcomes: no value, text (a list joined), or some other library type, which the
        // program's reader refuses with SettingsError.
        if (!expected.isValid())
            QCOMPARE(read, std::nullopt);
        else if (expected.typeId() == QMetaType::QString ||
                 expected.typeId() == QMetaType::QStringList)
            QCOMPARE(read, std::optional(AsText(expected)));
        else
            QCOMPARE(error, QString("Invalid data type for 'Sensor2'"));
        // A damaged file is told once, an undamaged one not at all.
        QCOMPARE(told.size(), damaged ? 1 : 0);
    }

    void aSaveUnderWayElsewhereIsLeftAlone()
    {
        WriteFile(Path(), "[General]\nBootIndex=dword:00000028\n");
        // This process holds the lock, so the copy beside the file belongs to a save still under
        // way.
        QLockFile saving(Path() + ".lock");
        QVERIFY(saving.lock());
        WriteFile(Path() + ".a1B2c3", "[General]\nBoot");
        WindowFixture window;
        // The start must leave that copy untouched.
        QCOMPARE(ReadFile(Path() + ".a1B2c3"), QByteArray("[General]\nBoot"));
    }
};

int main(int argc, char** argv)
{
    // The helpers run before any application object exists, since each builds its own
    // QCoreApplication; only the test run needs a QApplication for the window.
    if (qEnvironmentVariableIsSet(kKilledSaveMode))
        return SaveKilledHalfWay(argc, argv);
    if (qEnvironmentVariableIsSet(kOtherUserMode))
        return LoadAsAnotherUser(argc, argv);
    QApplication app(argc, argv);
    TestSettingsFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_file.moc"
