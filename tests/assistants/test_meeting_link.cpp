/*
 * Checks how a web address is matched to a meeting service, and which link is picked from a
 * calendar event. Qt Test runs each _data slot first, then calls the slot of the same name once
 * per row, where QFETCH reads that row's columns. One pair feeds single addresses to
 * MeetingLink::app; the other feeds an event's own address, location and notes to
 * MeetingLink::find. Rows share no state, so a case can be added or changed on its own.
 */
#include "library/meeting_link.h"

#include <QtTest>

class MeetingLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void appOfLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("app");
        QTest::newRow("zoom") << "https://us02web.zoom.us/j/123?pwd=x" << "Zoom";
        QTest::newRow("meet") << "https://meet.google.com/abc-defg-hij" << "Google Meet";
        QTest::newRow("teams work") << "https://teams.microsoft.com/l/meetup-join/1" << "Teams";
        QTest::newRow("teams personal") << "https://teams.live.com/meet/9" << "Teams";
        QTest::newRow("webex") << "https://acme.webex.com/meet/ann" << "Webex";
        QTest::newRow("facetime") << "https://facetime.apple.com/join#v=1" << "FaceTime";
        QTest::newRow("whereby") << "https://whereby.com/room" << "Whereby";
        QTest::newRow("around") << "https://around.co/r/team" << "Around";
        QTest::newRow("slack huddle") << "https://app.slack.com/huddle/T1/C2" << "Slack";
        // Same host as the row above, but the path is /client/T1: for Slack the host is not
        // enough, the path has to name a huddle.
        QTest::newRow("slack without huddle") << "https://app.slack.com/client/T1" << "";
        // QUrl lower-cases scheme and host while parsing but leaves the path as typed.
        QTest::newRow("any case") << "HTTPS://MEET.GOOGLE.COM/ABC" << "Google Meet";
        QTest::newRow("unknown") << "https://example.com/call" << "";
        // The service comes from the host alone.
        QTest::newRow("service only in query") << "https://attacker.example/login?zoom.us" << "";
        // %3A%2F%2F decodes to ://, so a decoded query would show a whole Zoom address; it still
        // must not count.
        QTest::newRow("service in encoded query") << "https://safelinks.example.net/?url=https%3A%2F%2Fzoom.us%2Fj%2F1" << "";
        QTest::newRow("service only in path") << "https://evil.example/meet.google.com/abc" << "";
        // Text before the @ is user info, so the host here is evil.example.
        QTest::newRow("service as user name") << "https://zoom.us@evil.example/j/1" << "";
        QTest::newRow("service as user and password") << "https://zoom.us:x@evil.example/" << "";
        QTest::newRow("service as label of another host") << "https://zoom.us.evil.example/j/1" << "";
        // The last letters match but no dot precedes them. us02web.zoom.us has to pass and this
        // has to fail, so a bare suffix comparison would not do.
        QTest::newRow("service as host suffix only") << "https://notzoom.us/j/1" << "";
        QTest::newRow("slack huddle only in query") << "https://app.slack.com/client?x=/huddle" << "";
        QTest::newRow("user info before real host") << "https://someone@acme.zoom.us/j/1" << "Zoom";
        // A final dot marks a fully qualified DNS name, so this is still the zoom.us host.
        QTest::newRow("trailing dot host") << "https://zoom.us./j/1" << "Zoom";
        // Only web links belong to a service.
        QTest::newRow("file") << "file:///home/u/zoom.us/run-me.desktop" << "";
        QTest::newRow("smb") << "smb://zoom.us/share" << "";
        QTest::newRow("javascript") << "javascript:open('https://zoom.us/j/1')" << "";
        QTest::newRow("data") << "data:text/html,https://zoom.us/j/1" << "";
        QTest::newRow("upper-case http scheme") << "HTTP://zoom.us/j/1" << "Zoom";
    }
    void appOfLink()
    {
        QFETCH(QString, url);
        QFETCH(QString, app);
        QCOMPARE(MeetingLink::app(QUrl(url)).value_or(QString()), app);
    }

    void findInEvent_data()
    {
        QTest::addColumn<QString>("url");       // "-" = none
        QTest::addColumn<QString>("location");  // "-" = none
        QTest::addColumn<QString>("notes");     // "-" = none
        QTest::addColumn<QString>("expected");  // "-" = none
        QTest::newRow("own known url wins") << "https://zoom.us/j/1" << "https://meet.google.com/x" << "-"
                                            << "https://zoom.us/j/1";
        QTest::newRow("location before notes") << "-" << "Room 4, https://meet.google.com/loc"
                                               << "join https://zoom.us/j/2" << "https://meet.google.com/loc";
        // An own address of no known service ranks below a known link in the text; it is returned
        // only when the text has none, as in the next row.
        QTest::newRow("notes over unknown url") << "https://example.com/agenda" << "-"
                                                << "Join: https://zoom.us/j/3" << "https://zoom.us/j/3";
        QTest::newRow("unknown url kept") << "https://example.com/agenda" << "Office" << "no link"
                                          << "https://example.com/agenda";
        QTest::newRow("file url dropped") << "file:///home/u/run-me.desktop" << "-" << "-" << "-";
        QTest::newRow("smb url dropped") << "smb://fileserver/share" << "Office" << "-" << "-";
        QTest::newRow("javascript url dropped") << "javascript:alert(1)" << "-" << "-" << "-";
        // Dropping the own address does not end the search: the notes are still read.
        QTest::newRow("file url, known link in notes") << "file:///tmp/x.desktop" << "-" << "https://zoom.us/j/8"
                                                       << "https://zoom.us/j/8";
        QTest::newRow("service only in a query in notes") << "-" << "-" << "https://attacker.example/login?zoom.us"
                                                          << "-";
        QTest::newRow("nothing") << "-" << "-" << "-" << "-";
        // Unlike the event's own address, an unknown link in the text is no fallback.
        QTest::newRow("unknown links in text only") << "-" << "https://example.com" << "-" << "-";
        QTest::newRow("stops before paren") << "-" << "-" << "(https://zoom.us/j/4)" << "https://zoom.us/j/4";
        QTest::newRow("stops before quote") << "-" << "-" << "href=\"https://zoom.us/j/5\"" << "https://zoom.us/j/5";
        QTest::newRow("angle brackets") << "-" << "-" << "<https://zoom.us/j/6>" << "https://zoom.us/j/6";
        QTest::newRow("upper-case scheme not found") << "-" << "-" << "HTTPS://zoom.us/j/7" << "-";
        QTest::newRow("first known link in order") << "-" << "-"
                                                   << "https://example.com/a https://teams.live.com/b https://zoom.us/c"
                                                   << "https://teams.live.com/b";
        // Nothing follows the first scheme, so the search has to go on to the next one.
        QTest::newRow("bare scheme is no link") << "-" << "-" << "http:// https://whereby.com/r"
                                                << "https://whereby.com/r";
    }
    void findInEvent()
    {
        QFETCH(QString, url);
        QFETCH(QString, location);
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        // A dash becomes nullopt, while an empty string would go in as a text that is present but
        // empty.
        const auto opt = [](const QString &s) { return s == "-" ? std::nullopt : std::optional<QString>(s); };
        const std::optional<QUrl> own = url == "-" ? std::nullopt : std::optional<QUrl>(QUrl(url));
        const auto found = MeetingLink::find(own, opt(location), opt(notes));
        QCOMPARE(found ? found->toString() : QString("-"), expected);
    }
};

QTEST_GUILESS_MAIN(MeetingLinkTest)
#include "test_meeting_link.moc"
