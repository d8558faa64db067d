// The USB library and the controller link over real libusb, with the unit emulated beneath
// it by umockdev: attach, refusals, transfers both ways, time-outs, unplug and re-plug.
#include "EmulatedUnit.h"
#include "link/ControllerLink.h"
#include "link/usb/UsbLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace koldan;
using koldan::testing::Bytes;
using koldan::testing::EmulatedUnit;

namespace {

Bytes StatusAnswer(unsigned char state)
{
    Bytes answer(28, 0);
    answer[0] = 1;
    answer[1] = 1;
    answer[2] = 2;
    answer[5] = state;
    answer[27] = 4;
    return answer;
}

// Answers a status request with a status frame and a data write with an acknowledgement.
std::optional<Bytes> Respond(const Bytes& written)
{
    if (written.size() == 3 && written[1] == 1)
        return StatusAnswer(6);
    if (written.size() == 28)
        return Bytes{1, written[1], 4};
    return std::nullopt;
}

std::uint32_t AskStatus(ControllerTransport& link, Bytes* answer = nullptr)
{
    const std::uint8_t request[3] = {1, 1, 4};
    std::uint8_t buffer[100] = {};
    const std::uint32_t result = link.TransferPair(request, 3, buffer, 88);
    if (answer && result <= 88)
        answer->assign(buffer, buffer + result);
    return result;
}

constexpr const char* kRefusedUnitChild = "KOLDAN_REFUSED_UNIT_CHILD";

// In a child process: as an ordinary user, a unit whose device node refuses us must be
// reported with the udev rule named. Returns the exit code (0 = as expected).
int RefusedUnitInChild()
{
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 10;
    UMockdevTestbed* testbed = umockdev_testbed_new();
    int result = 0;
    {
        EmulatedUnit unit(testbed, 2);
        gchar* root = umockdev_testbed_get_root_dir(testbed);
        const std::string node = std::string(root) + "/dev/bus/usb/001/002";
        g_free(root);
        if (::chmod(node.c_str(), 0) != 0)
            result = 11;
        UsbControllerLink link;
        std::vector<std::string> told;
        link.showMessage = [&told](const std::string& text) { told.push_back(text); };
        if (link.OpenControllerLink())
            result = 12;
        else if (told.size() != 1 || told[0].find("not allowed") == std::string::npos ||
                 told[0].find(kUdevRuleName) == std::string::npos)
            result = 13;
    }
    g_object_unref(testbed);
    return result;
}

} // namespace

class TestUsbLibrary : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        testbed_ = umockdev_testbed_new();
        // Without the preload libusb would see this machine's real devices.
        if (!umockdev_in_mock_environment())
            QFAIL("run this test under umockdev-wrapper");
    }
    void cleanup() { g_clear_object(&testbed_); }

    void attachAtStartAndTransfersBothWays()
    {
        EmulatedUnit unit(testbed_, 2);
        unit.SetResponder(Respond);
        UsbControllerLink link;
        QVERIFY(link.OpenControllerLink());
        QCOMPARE(unit.InterfaceSelections(), 1);

        Bytes answer;
        QCOMPARE(AskStatus(link, &answer), 28u);
        QCOMPARE(answer, StatusAnswer(6));

        std::uint8_t write[28] = {1, 3, 2};
        write[27] = 4;
        std::uint8_t buffer[100] = {};
        QCOMPARE(link.TransferPair(write, 28, buffer, 88), 3u);
        QCOMPARE(unit.Written().back(), Bytes(write, write + 28));

        link.ResetControllerPipe(kPipeOut);
        link.ResetControllerPipe(kPipeIn);
        QCOMPARE(unit.ClearedHalts(), (std::vector<unsigned char>{0x02, 0x81}));
    }

    void silentUnitTimesOutAfterThreeSeconds()
    {
        EmulatedUnit unit(testbed_, 2);
        unit.SetResponder([](const Bytes&) { return std::optional<Bytes>(); });
        UsbControllerLink link;
        QVERIFY(link.OpenControllerLink());
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(AskStatus(link), usb::kTimeoutExpired);
        QVERIFY2(elapsed.elapsed() >= 2900, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(elapsed.elapsed() < 6000);

        // The unit speaks again: the next exchange works.
        unit.SetResponder(Respond);
        QCOMPARE(AskStatus(link), 28u);
    }

    void unplugAndReplugWithoutRestart()
    {
        EmulatedUnit unit(testbed_, 2);
        unit.SetResponder(Respond);
        UsbControllerLink link;
        QVERIFY(link.OpenControllerLink());
        const usb::DeviceHandle held = link.Record().deviceHandle.load();
        QVERIFY(held);

        unit.Unplug();
        QTRY_VERIFY_WITH_TIMEOUT(link.Record().deviceHandle.load() == nullptr, 5000);
        QCOMPARE(AskStatus(link), 0u); // the write fails
        std::uint8_t buffer[4] = {};
        std::uint32_t count = 0;
        QCOMPARE(usb::WDU_Transfer(held, kPipeIn, 1, 0, buffer, 4, &count, nullptr, 3000),
                 usb::kDeviceNotFound);
        QCOMPARE(usb::WDU_Transfer(nullptr, kPipeIn, 1, 0, buffer, 4, &count, nullptr, 3000),
                 usb::kDeviceNotFound);

        unit.Plug();
        QTRY_VERIFY_WITH_TIMEOUT(link.Record().deviceHandle.load() != nullptr, 5000);
        QCOMPARE(AskStatus(link), 28u);
        QCOMPARE(unit.InterfaceSelections(), 2);
    }

    void unitWithAnotherInterfaceIsRefused()
    {
        EmulatedUnit unit(testbed_, 2, /*interfaceNumber=*/1);
        UsbControllerLink link;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!link.OpenControllerLink());
        QVERIFY(elapsed.elapsed() >= 2900);
        QCOMPARE(unit.InterfaceSelections(), 0);
    }

    void secondUnitIsRefusedWhileOneIsHeld()
    {
        EmulatedUnit first(testbed_, 2);
        first.SetResponder(Respond);
        UsbControllerLink link;
        QVERIFY(link.OpenControllerLink());
        EmulatedUnit second(testbed_, 3);
        second.SetResponder(Respond);
        QTest::qWait(500); // the event thread sees the second unit arrive
        QCOMPARE(second.InterfaceSelections(), 0);
        QCOMPARE(AskStatus(link), 28u);
        QCOMPARE(first.Written().size(), std::size_t{1});
        QVERIFY(second.Written().empty());
    }

    void noUnitMeansNoLink()
    {
        UsbControllerLink link;
        std::vector<std::string> told;
        link.showMessage = [&told](const std::string& text) { told.push_back(text); };
        QVERIFY(!link.OpenControllerLink());
        QVERIFY(told.empty());
        QCOMPARE(AskStatus(link), 0u);
    }

    void unitRefusedForLackOfPermissionNamesTheRule()
    {
        // Root opens any device node, so the refusal is shown by an unprivileged process of
        // its own: started afresh (no fork of this threaded one) and given a time limit.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
        QSKIP("ThreadSanitizer's runtime cannot follow the way Qt starts a process");
#endif
#endif
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("UMOCKDEV_DIR")); // the child makes its own testbed
        environment.insert(QString::fromLatin1(kRefusedUnitChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(10000));
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished(5000);
            QFAIL("the unprivileged child did not finish within 30 s");
        }
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    void statusTexts()
    {
        QCOMPARE(usb::StatusText(usb::kDeviceNotFound), "Device not found");
        QCOMPARE(usb::StatusText(usb::kTimeoutExpired), "TimeOut expired");
        QCOMPARE(usb::StatusText(0x12345678), "Unrecognized error code");
    }

private:
    UMockdevTestbed* testbed_ = nullptr;
};

int main(int argc, char** argv)
{
    // The child of the refusal test: nothing but the refusal check, before any thread exists.
    if (std::getenv(kRefusedUnitChild))
        return RefusedUnitInChild();
    QCoreApplication app(argc, argv);
    TestUsbLibrary test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_usb_library.moc"
