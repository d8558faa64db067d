// The "View" button on a real desktop: the viewer is started and the window goes on at
// once, without waiting for the viewer.
#include "app/WindowFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace koldan;

// Checks that the "View" button starts the desktop's viewer without blocking the window. The click
// must return within a second while the poll timer keeps running. The file named by
// KOLDAN_VIEWER_RECORD must then receive the target, which has to resolve to the operation log in
// the application data folder.
class TestLogViewer : public QObject {
    Q_OBJECT
private slots:
    void viewerRunsBesideTheWindow()
    {
        WindowFixture window;
        MainWindow& form = *window.form;
        // The environment variable names the file expected to receive the target handed to the
        // viewer; without it the test cannot check anything and fails at once.
        const QString record = qEnvironmentVariable("KOLDAN_VIEWER_RECORD");
        QVERIFY(!record.isEmpty());

        QElapsedTimer clicked;
        clicked.start();
        Find<QPushButton>(form, "ViewLogButton")->click();
        QVERIFY2(clicked.elapsed() < 1000, "the window waited for the viewer");
        // The poll timer still running shows the session went on while the viewer runs.
        QVERIFY(form.Session().PollTimer().isActive());

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 15000);
        QFile opened(record);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        const QString target = QString::fromLocal8Bit(opened.readAll());
        const QString path =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Operatation.log";
        // fromUserInput accepts either a plain path or a file URL, so both forms of target compare
        // equal to the log's path.
        QCOMPARE(QUrl::fromUserInput(target).toLocalFile(), path);
        QVERIFY(window.messages.isEmpty());
    }
};

QTEST_MAIN(TestLogViewer)
#include "tst_log_viewer.moc"
