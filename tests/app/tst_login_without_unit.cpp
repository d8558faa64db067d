// Started at login with no unit on USB, over the real USB link with the unit emulated beneath
// libusb by umockdev: the program waits in the tray, and the library's attach callback
// starts it up once the unit is plugged in.

// clang-format off
// First: glib's headers use a name that Qt defines as a keyword.
#include "link/EmulatedUnit.h"
// clang-format on

#include "app/MainWindow.h"
#include "app/TrayIcon.h"
#include "link/ControllerLink.h"
#include "platform/MessageBox.h"

#include <QTest>
#include <QTimer>
#include <optional>

using namespace koldan;
using koldan::testing::Bytes;
using koldan::testing::EmulatedUnit;

namespace {

// Reads get a data answer carrying the packet's number, writes an acknowledgement.
std::optional<Bytes> Answer(const Bytes& written)
{
    if (written.size() < 3)
        return std::nullopt;
    if (written.size() == 3) {
        Bytes answer(28, 0);
        answer[0] = 1;
        answer[1] = written[1];
        answer[2] = 2;
        answer[27] = 4;
        return answer;
    }
    return Bytes{1, written[1], 4};
}

bool StatusRequested(const EmulatedUnit& unit)
{
    for (const Bytes& frame : unit.Written())
        if (frame == Bytes{1, 1, 4})
            return true;
    return false;
}

} // namespace

class TestLoginWithoutUnit : public QObject {
    Q_OBJECT
private slots:
    void startsUpWhenTheUnitIsPluggedIn()
    {
        UMockdevTestbed* testbed = umockdev_testbed_new();
        // Without the preload libusb would see this machine's real devices.
        if (!umockdev_in_mock_environment()) {
            g_object_unref(testbed);
            QFAIL("run this test under umockdev-wrapper");
        }
        QStringList boxes;
        const MessagePresenter previous =
            SetMessagePresenter([&boxes](const QString& text) { boxes << text; });
        {
            std::optional<EmulatedUnit> unit; // outlives the window, which writes at its end
            auto link = std::make_unique<UsbControllerLink>();
            link->SetTransferTimeout(200);
            MainWindow form(std::move(link), StartOrigin::Login);
            UnitSession& session = form.Session();
            QVERIFY(!form.TerminationRequested());
            QVERIFY(session.WaitingForUnit());
            QVERIFY(boxes.isEmpty());
            QVERIFY(form.Tray().Disconnected());
            QVERIFY(!session.PollTimer().isActive());
            form.StartInTray();

            QTest::qWait(300); // nothing happens while no unit is there
            QVERIFY(session.WaitingForUnit());

            unit.emplace(testbed, 2);
            unit->SetResponder(Answer);
            QTRY_VERIFY_WITH_TIMEOUT(!session.WaitingForUnit(), 20000);
            // The start-up's reads go on as the unit answers them.
            QTRY_VERIFY_WITH_TIMEOUT(session.StartupComplete(), 10000);
            QVERIFY(session.PollTimer().isActive());
            QVERIFY(!form.Tray().Disconnected());
            QVERIFY(StatusRequested(*unit)); // start-up read the unit's records

            QTRY_VERIFY_WITH_TIMEOUT(!session.Exchange().Busy(), 10000);
            unit->ClearWritten();
            session.OnPollTick();
            QTRY_VERIFY_WITH_TIMEOUT(StatusRequested(*unit), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!session.Exchange().Busy(), 10000);
            const StatusSnapshot snapshot = session.CurrentSnapshot();
            QVERIFY(snapshot.lastAnswer.isValid());
            QVERIFY(!snapshot.stale);
            QVERIFY(boxes.isEmpty());
            form.EndSession();
        }
        SetMessagePresenter(previous);
        g_object_unref(testbed);
    }
};

QTEST_MAIN(TestLoginWithoutUnit)
#include "tst_login_without_unit.moc"
