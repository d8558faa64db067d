// Mailing the error log: what the message looks like, what reaches a real mail server
// through msmtp, and what the status bar tells for each outcome.
#include "MailSystem.h"
#include "app/WindowFixture.h"
#include "logs/ReportMailer.h"
#include "logs/ReportMessage.h"
#include "settings/SettingsKey.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <sysexits.h>

using namespace koldan;

namespace {

// The status texts a report run posts, in the order the tests expect them; kNote is also the text
// of the mail's first part.
const QString kNote = "This is an autosent error report";
const QString kInit = "Initializing Mail Interface";
const QString kLogin = "Complete Logging in to the Mail System";
const QString kLoggedIn = "Logged In";
const QString kSending = "Sending File";
const QString kLogoff = "Logging off the Mail System";

// Bytes a log could hold that a careless mail path would change: CR LF and lone CR, a lone
// dot (the end of an SMTP message), a line that looks like a MIME boundary, 8-bit bytes, a
// NUL and no line end at the end.
const QByteArray kLogBytes =
    QByteArray("12.12.2026 18:00:01\tSensor 1\t-41\tWarning\r\n.\n--=_koldan_report_part--\n"
               "From the unit\r\xc3\x84") +
    QByteArray("\xff\0tail", 6);

// Copies the posted texts into a QStringList so QCOMPARE can match them against a literal list.
QStringList Texts(const StatusMessages& status)
{
    return {status.Texts().begin(), status.Texts().end()};
}

// Creates the parent folder first, so a path under a fresh AppDataLocation works. It returns the
// path so a caller can write the file and keep its name in one expression.
QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The header block of a built message, split into headers (continuation lines joined).
QStringList HeaderLines(const QByteArray& message)
{
    // The header block ends at the first blank line. fromLatin1 maps each byte to one character,
    // so no byte of the header is lost or merged.
    const QString head = QString::fromLatin1(message.left(message.indexOf("\n\n")));
    QStringList headers;
    for (const QString& line : head.split('\n')) {
        // A line that begins with a space continues the header before it (folding), so a folded
        // Subject counts as one header. A leading space line with nothing before it stays a line
        // of its own.
        if (line.startsWith(' ') && !headers.isEmpty())
            headers.last() += line;
        else
            headers << line;
    }
    return headers;
}

// Concatenates the base64 payloads of all UTF-8 B encoded words before decoding the joined bytes
// as UTF-8, so a character split across two words still reads back whole. Text with no encoded
// word comes back unchanged. Once any word is found, only the words' payloads are kept and any
// other text is dropped.
QString DecodeEncodedWords(QString text)
{
    static const QRegularExpression word(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=\s*)");
    QByteArray decoded;
    QRegularExpressionMatchIterator it = word.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext())
        decoded += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(decoded);
}

} // namespace

// Each slot with a _data twin runs once per row added there; the others run once.
class ReportMailTest : public QObject {
    Q_OBJECT

private slots:
    void messageCarriesNoteAndAttachment();
    void userTextCannotAddHeaders_data();
    void userTextCannotAddHeaders();
    void addressMustStandAlone_data();
    void addressMustStandAlone();
    void exitStatusGivesResult_data();
    void exitStatusGivesResult();
    void reportReachesServerFromReportButton_data();
    void reportReachesServerFromReportButton();
    void outcomesAreTold_data();
    void outcomesAreTold();
    void silentServerIsGivenUpAndSecondClickIgnored();
    void closingWindowStopsReportOnItsWay();
};

void ReportMailTest::messageCarriesNoteAndAttachment()
{
    // A fixed UTC date, so the Date header can be compared exactly.
    const QDateTime date(QDate(2026, 12, 12), QTime(18, 30, 5), Qt::UTC);
    const std::optional<QByteArray> message =
        BuildReportMessage("service@koldan.example", "Error.log", kNote,
                           ReportAttachment{"Error.log", kLogBytes}, date);
    QVERIFY(message);
    // The headers are compared exactly and in order, so any extra or reordered header fails.
    QCOMPARE(HeaderLines(*message),
             QStringList({"To: service@koldan.example", "Subject: Error.log",
                          "Date: " + date.toString(Qt::RFC2822Date), "MIME-Version: 1.0",
                          "Content-Type: multipart/mixed; boundary=\"=_koldan_report_part\""}));

    // Two parts, each base64, the boundary nowhere but on its own lines.
    const QList<QByteArray> parts = message->split('\n');
    // Boundary lines: two openings (one per part) and one closing. The token occurs 4 times in
    // total, those 3 lines plus the boundary parameter in Content-Type. So the boundary-like line
    // inside kLogBytes must not appear raw anywhere.
    QCOMPARE(parts.count("--=_koldan_report_part"), 2);
    QCOMPARE(parts.count("--=_koldan_report_part--"), 1);
    QCOMPARE(message->count("=_koldan_report_part"), 4);
    // note is the blank line that ends the first part's headers, and file is where the second
    // part's boundary starts. The bytes between them are the note's base64 body.
    const qsizetype note = message->indexOf("\n\n", message->indexOf("--=_koldan_report_part\n"));
    const qsizetype file = message->indexOf("--=_koldan_report_part\n", note);
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(message->mid(note + 2, file - note - 2))),
             kNote);
    const QByteArray filePart = message->mid(file);
    QVERIFY(filePart.contains("Content-Disposition: attachment; filename=\"Error.log\"\n"));
    QVERIFY(filePart.contains("Content-Transfer-Encoding: base64\n"));
    const qsizetype body = filePart.indexOf("\n\n") + 2;
    // The attachment body runs from after its header block to the closing boundary. The base64
    // alphabet has no '-', so the search for "--=_" cannot stop inside the data.
    const QByteArray encoded = filePart.mid(body, filePart.indexOf("--=_", body) - body);
    // 76 characters is the MIME limit for a base64 line.
    for (const QByteArray& line : encoded.split('\n'))
        QVERIFY(line.size() <= 76);
    // fromBase64 skips the line breaks. The round trip must give every byte back, including the
    // CR, the NUL and the 8-bit bytes.
    QCOMPARE(QByteArray::fromBase64(encoded), kLogBytes);

    // Without a file: one part, no attachment.
    const std::optional<QByteArray> bare =
        BuildReportMessage("postmaster", "SendMail Test", "MessageBody only.", std::nullopt, date);
    QVERIFY(bare);
    // Nothing is appended to a name without a domain.
    QVERIFY(bare->startsWith("To: postmaster\n")); // no at sign: the address as it stands
    QVERIFY(!bare->contains("Content-Disposition"));
}

// Each row tries to get out of the Subject header or bend it: a line break followed by a new
// header, a blank line that would start the body, text shaped like an encoded word, non-ASCII,
// 1200 characters (past the 998 line limit), and empty.
void ReportMailTest::userTextCannotAddHeaders_data()
{
    QTest::addColumn<QString>("subject");
    QTest::newRow("CR LF and a header") << "Error.log\r\nBcc: thief@evil.example";
    QTest::newRow("LF and a header") << "Error.log\nTo: thief@evil.example";
    QTest::newRow("blank line then body") << "Error.log\n\n--=_koldan_report_part--";
    QTest::newRow("looks encoded") << "=?UTF-8?B?QmNjOg==?=";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Fehlerbericht Kühler ❄ 𝄞 über alles");
    QTest::newRow("very long") << QString(1200, 'x');
    QTest::newRow("empty") << QString();
}

void ReportMailTest::userTextCannotAddHeaders()
{
    QFETCH(QString, subject);
    const std::optional<QByteArray> message =
        BuildReportMessage("service@koldan.example", subject, subject,
                           ReportAttachment{"Error.log", "x"}, QDateTime::currentDateTimeUtc());
    QVERIFY(message);
    const QStringList headers = HeaderLines(*message);
    QStringList names;
    // A header's name is its text before the first colon. The list must be exactly the five
    // expected names, so an injected Bcc or To would show up as an extra name.
    for (const QString& header : headers)
        names << header.section(':', 0, 0);
    QCOMPARE(names, QStringList({"To", "Subject", "Date", "MIME-Version", "Content-Type"}));
    // 998 is the RFC 5322 limit for a line, and no header may keep a CR.
    for (const QByteArray& line : message->left(message->indexOf("\n\n")).split('\n'))
        QVERIFY2(line.size() <= 998 && !line.contains('\r'), line.constData());
    // The subject still reads back as it was written.
    QCOMPARE(DecodeEncodedWords(headers[1].mid(QString("Subject: ").size())), subject);
}

// Only a single bare address is usable. The rows reject line breaks, a comma, group syntax, a
// display name, a blank, non-ASCII and empty text. The length limit is 254 characters: 239 plus
// the 15 of "@koldan.example" is accepted, 240 plus 15 (255) is not.
void ReportMailTest::addressMustStandAlone_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    QTest::newRow("plain") << "service@koldan.example" << true;
    QTest::newRow("no at sign") << "postmaster" << true;
    QTest::newRow("CR LF and a header") << "a@koldan.example\r\nBcc: thief@evil.example" << false;
    QTest::newRow("LF") << "a@koldan.example\nX: y" << false;
    QTest::newRow("second recipient") << "a@koldan.example,thief@evil.example" << false;
    QTest::newRow("group") << "list:thief@evil.example;" << false;
    QTest::newRow("display name") << "Service <a@koldan.example>" << false;
    QTest::newRow("blank") << "a @koldan.example" << false;
    QTest::newRow("non-ASCII") << QString::fromUtf8("kühler@koldan.example") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("longest") << QString(239, 'a') + "@koldan.example" << true;
    QTest::newRow("too long") << QString(240, 'a') + "@koldan.example" << false;
}

void ReportMailTest::addressMustStandAlone()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    const std::optional<QByteArray> message = BuildReportMessage(
        address, "Error.log", kNote, std::nullopt, QDateTime::currentDateTimeUtc());
    // An unusable address yields no message at all, rather than one with a cleaned address.
    QCOMPARE(message.has_value(), usable);
    if (usable)
        QVERIFY(message->startsWith("To: " + address.toLatin1() + "\nSubject: "));
}

// Maps sysexits codes to results. Only success has two wordings ("File sent" with an attachment,
// "Mail Sent" without). Any code not listed, such as 1 or 127, gives Undefined Failure.
void ReportMailTest::exitStatusGivesResult_data()
{
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("withFile");
    QTest::addColumn<QString>("withoutFile");
    QTest::newRow("sent") << EX_OK << "File sent"
                          << "Mail Sent";
    for (int status : {EX_NOUSER, EX_NOHOST, EX_DATAERR})
        QTest::addRow("address %d", status) << status << "Unable to resolve address"
                                            << "Unable to resolve address";
    QTest::newRow("no input") << EX_NOINPUT << "Unable to attach file"
                              << "Unable to attach file";
    for (int status : {EX_TEMPFAIL, EX_UNAVAILABLE})
        QTest::addRow("server %d", status) << status << "Not Logged In"
                                           << "Not Logged In";
    for (int status : {1, EX_USAGE, EX_SOFTWARE, EX_OSERR, EX_IOERR, EX_CONFIG, 127})
        QTest::addRow("other %d", status) << status << "Undefined Failure"
                                          << "Undefined Failure";
}

void ReportMailTest::exitStatusGivesResult()
{
    QFETCH(int, exitStatus);
    QFETCH(QString, withFile);
    QFETCH(QString, withoutFile);
    const SendResult result = SendResultFromExitStatus(exitStatus);
    // The second argument of SendResultText picks the wording with or without a file.
    QCOMPARE(SendResultText(result, true), withFile);
    QCOMPARE(SendResultText(result, false), withoutFile);
}

void ReportMailTest::reportReachesServerFromReportButton_data()
{
    QTest::addColumn<QString>("storedAddress");
    QTest::addColumn<QString>("expectedAddress");
    QTest::newRow("stored address") << "service@koldan.example"
                                    << "service@koldan.example";
    // With nothing stored, the mail must go to kDefaultReportAddress.
    QTest::newRow("nothing stored") << QString() << QString(kDefaultReportAddress);
}

// The real path: the button, the stored address, the window's error log, msmtp, an SMTP
// server; then the status bar, one text per status tick.
void ReportMailTest::reportReachesServerFromReportButton()
{
    QFETCH(QString, storedAddress);
    QFETCH(QString, expectedAddress);
    MailSink sink;
    // Both helpers are checked first, so a missing tool fails at once with an install hint instead
    // of a 30-second timeout later.
    QVERIFY2(sink.ready, "aiosmtpd did not start (scripts/install-deps.sh --tests)");
    SendmailOnPath sendmail(sink.port);
    QVERIFY2(sendmail.usable, "msmtp is missing (scripts/install-deps.sh --tests)");
    // Clears stored settings, so the "nothing stored" row starts without the address a previous
    // row wrote.
    SettingsKey::DeleteKey();
    if (!storedAddress.isEmpty())
        SettingsKey::OpenForStore().WriteText(kReportAddressValue, storedAddress);

    WindowFixture window;
    MainWindow& form = *window.form;
    UnitSession& session = window.Session();
    // Ticked by hand below; the unit's own start-up texts are out of the way first.
    session.StatusTimer().stop();
    session.PollTimer().stop();
    QVERIFY(Settle(form));
    // Drains what start-up queued, so exactly the report's six texts remain.
    while (!session.StatusQueue()->Empty())
        session.StatusQueue()->TakeOldest();
    // The log goes to AppDataLocation/Error.log, the file the report button mails.
    WriteFile(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Error.log",
              kLogBytes);
    QElapsedTimer clicked;
    clicked.start();
    Find<QPushButton>(form, "SendButton")->click();
    QVERIFY(clicked.elapsed() < 1000); // the window does not wait for the mail server
    // With the status timer stopped, the texts pile up in the queue; this waits up to 30 s for all
    // six.
    QTRY_COMPARE_WITH_TIMEOUT(session.StatusQueue()->Count(), 6, 30000);

    QStringList shown;
    // Each OnStatusTick shows the oldest queued text in the status bar, so the bar is read right
    // after each tick.
    for (int tick = 0; tick < 6; ++tick) {
        session.OnStatusTick();
        shown << Find<QStatusBar>(form, "MainStatusBar")->currentMessage();
    }
    QCOMPARE(shown, QStringList({kInit, kLogin, kLoggedIn, kSending, "File sent", kLogoff}));
    QVERIFY(window.messages.isEmpty());

    const QStringList delivered = sink.Delivered();
    // Exactly one mail: nothing was sent twice.
    QCOMPARE(delivered.size(), 1);
    const QJsonObject mail = ReadMail(delivered.first());
    QCOMPARE(mail["to"].toString(), expectedAddress);
    QCOMPARE(mail["subject"].toString(), QString("Error.log"));
    QCOMPARE(mail["text"].toString().trimmed(), kNote);
    // The sink's parser must find no structural defects in the delivered mail.
    QCOMPARE(mail["defects"].toInt(), 0);
    const QJsonArray attachments = mail["attachments"].toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments[0]["filename"].toString(), QString("Error.log"));
    // The attachment's data, decoded, must equal the log byte for byte.
    QCOMPARE(QByteArray::fromBase64(attachments[0]["data"].toString().toLatin1()), kLogBytes);
    // The log is Latin-1 text: a mail reader shows "Ä" where the log holds 0xC4.
    QCOMPARE(attachments[0]["charset"].toString(), QString("iso-8859-1"));
    // The text form must equal a Latin-1 reading of each byte.
    QCOMPARE(attachments[0]["text"].toString(), QString::fromLatin1(kLogBytes));
}

void ReportMailTest::outcomesAreTold_data()
{
    QTest::addColumn<QString>("server"); // "store", "refuse" or "none"
    QTest::addColumn<bool>("sendmail");  // a sendmail program can be found
    QTest::addColumn<QString>("log");    // "present", "missing" or "" (no path)
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("delivered");
    // started and sending are shared prefixes of the rows' expected texts.
    const QString address = "service@koldan.example";
    const QStringList started{kInit, kLogin, kLoggedIn};
    const QStringList sending = started + QStringList{kSending};

    // Without a sendmail program the run stops after kInit: no login texts and no log-off.
    QTest::newRow("no sendmail")
        << "store" << false << "present" << address
        << QStringList{kInit, "Error sending mail: Unable to find a sendmail program"} << 0;
    QTest::newRow("missing log") << "store" << true << "missing" << address
                                 << sending +
                                        QStringList{"Error sending mail: Unable to attach file",
                                                    kLogoff}
                                 << 0;
    QTest::newRow("refused recipient")
        << "refuse" << true << "present" << address
        << sending + QStringList{"Error sending mail: Unable to resolve address", kLogoff} << 0;
    QTest::newRow("dead server") << "none" << true << "present" << address
                                 << sending +
                                        QStringList{"Error sending mail: Not Logged In", kLogoff}
                                 << 0;
    // An address with a header in it is refused like an unknown recipient, and nothing reaches the
    // server.
    QTest::newRow("address with a header in it")
        << "store" << true << "present"
        << "service@koldan.example\nBcc: thief@evil.example"
        << sending + QStringList{"Error sending mail: Unable to resolve address", kLogoff} << 0;
    // An empty log path sends a test mail without an attachment. kSending is skipped, "Mail Sent"
    // is the result, and one mail arrives.
    QTest::newRow("no log path: a test message")
        << "store" << true << "" << address << started + QStringList{"Mail Sent", kLogoff} << 1;
}

void ReportMailTest::outcomesAreTold()
{
    QFETCH(QString, server);
    QFETCH(bool, sendmail);
    QFETCH(QString, log);
    QFETCH(QString, address);
    QFETCH(QStringList, texts);
    QFETCH(int, delivered);

    std::unique_ptr<MailSink> sink;
    // A free port with no listener stands in for the dead server; a started sink replaces it with
    // its own port.
    quint16 port = FreePort(); // nobody listens there for the dead server
    if (server != "none") {
        // The "refuse" row starts the sink with a handler that refuses recipients; the others
        // start the storing sink.
        sink = std::make_unique<MailSink>(server == "refuse" ? "refusing_sink.RefuseRecipients"
                                                             : QString());
        QVERIFY2(sink->ready, "aiosmtpd did not start (scripts/install-deps.sh --tests)");
        port = sink->port;
    }
    SendmailOnPath onPath(port);
    QVERIFY(onPath.usable);
    if (!sendmail)
        qputenv("PATH", QFile::encodeName(onPath.dir.path())); // a folder with no sendmail

    QTemporaryDir logDir;
    QString logPath;
    // "present" writes the log, "missing" gives a path with no file behind it, and "" leaves
    // logPath empty.
    if (log == "present")
        logPath = WriteFile(logDir.path() + "/Error.log", kLogBytes);
    else if (log == "missing")
        logPath = logDir.path() + "/Error.log";

    StatusMessages status;
    ReportMailer mailer;
    mailer.fallbackPrograms.clear();
    QSignalSpy finished(&mailer, &ReportMailer::reportFinished);
    mailer.MailErrorLog("Error.log", address, kNote, logPath, &status);
    // Each run must end with exactly one reportFinished; the wait allows up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(Texts(status), texts);
    QVERIFY(!mailer.Busy());
    if (sink) {
        // Only the test-message row delivers, and its subject must be "SendMail Test".
        QCOMPARE(sink->Delivered().size(), delivered);
        if (delivered)
            QCOMPARE(ReadMail(sink->Delivered().first())["subject"].toString(),
                     QString("SendMail Test"));
    }
}

// A server that takes the connection and never answers: the window keeps working, a second
// click meanwhile does nothing, and the report is given up at its time limit.
void ReportMailTest::silentServerIsGivenUpAndSecondClickIgnored()
{
    QTcpServer silent;
    // Port 0 lets the system pick a free port. The server accepts connections but never writes, so
    // msmtp hangs waiting for the greeting.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SendmailOnPath onPath(silent.serverPort());
    QTemporaryDir logDir;
    const QString logPath = WriteFile(logDir.path() + "/Error.log", kLogBytes);

    StatusMessages status;
    ReportMailer mailer;
    mailer.fallbackPrograms.clear();
    // 2000 ms less 5 % is 1900 ms; the check below uses 1800 ms to leave extra margin.
    mailer.timeLimit = std::chrono::milliseconds(2000);
    QSignalSpy finished(&mailer, &ReportMailer::reportFinished);
    QElapsedTimer elapsed;
    elapsed.start();
    mailer.MailErrorLog("Error.log", "service@koldan.example", kNote, logPath, &status);
    // MailErrorLog returns within a second while the mailer stays Busy, so sending does not block
    // the caller.
    QVERIFY(elapsed.elapsed() < 1000);
    QVERIFY(mailer.Busy());
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000); // msmtp awaits a greeting
    // Keeping the accepted socket lets the test watch it close when the program is stopped.
    QTcpSocket* connection = silent.nextPendingConnection();
    mailer.MailErrorLog("Error.log", "service@koldan.example", kNote, logPath, &status);
    // The second call, made while busy, added nothing: the texts are still only the first run's
    // four.
    QCOMPARE(Texts(status), QStringList({kInit, kLogin, kLoggedIn, kSending}));

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    QVERIFY(elapsed.elapsed() >= 1800); // a coarse timer may fire up to 5 % early
    QCOMPARE(Texts(status), QStringList({kInit, kLogin, kLoggedIn, kSending,
                                         "Error sending mail: Undefined Failure", kLogoff}));
    QVERIFY(!mailer.Busy());
    // The program was stopped: its connection closes.
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), QAbstractSocket::UnconnectedState, 10000);
    // Still one finish after the program stopped: stopping emits nothing more, and the ignored
    // second call never ran.
    QCOMPARE(finished.count(), 1);
}

// The status list goes with the window's close: a report still on its way is stopped there
// rather than left to post into it.
void ReportMailTest::closingWindowStopsReportOnItsWay()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    SendmailOnPath onPath(silent.serverPort());
    WindowFixture window;
    WriteFile(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Error.log",
              kLogBytes);
    Find<QPushButton>(*window.form, "SendButton")->click();
    // Waits until msmtp has connected, so the report is truly mid-way when the session ends.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
    QTcpSocket* connection = silent.nextPendingConnection();
    // Ending the session must stop the pending program; the watched connection closing shows that
    // it did.
    window.form->EndSession();
    QTRY_COMPARE_WITH_TIMEOUT(connection->state(), QAbstractSocket::UnconnectedState, 10000);
    QTest::qWait(200); // anything the stopped program would still cause happens now
    // Nothing reached the window after the session ended.
    QVERIFY(window.messages.isEmpty());
}

// Creates the application object and runs the private slots in declaration order, each _data slot
// feeding its test.
QTEST_MAIN(ReportMailTest)
#include "tst_report_mail.moc"
