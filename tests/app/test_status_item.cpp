#include "app/status_item.h"

#include <QtTest>

class StatusItemTest : public QObject
{
    Q_OBJECT
private slots:
    void statusText_data()
    {
        QTest::addColumn<QList<AgendaEvent>>("events");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2025, 3, 4), QTime(10, 0));
        auto ev = [&](const QString &title, int startMin, int endMin) {
            return AgendaEvent{title, now.addSecs(startMin * 60), now.addSecs(endMin * 60)};
        };
        const QString clock = QLocale().toString(QTime(11, 0), QLocale::ShortFormat);
        QTest::newRow("none") << QList<AgendaEvent>{} << "";
        QTest::newRow("running") << QList<AgendaEvent>{ev("Standup", -10, 20)} << " Standup · now";
        QTest::newRow("soon") << QList<AgendaEvent>{AgendaEvent{"Sync", now.addSecs(59 * 60 + 59), now.addSecs(7200)}}
                              << " Sync in 59m";
        QTest::newRow("under a minute") << QList<AgendaEvent>{AgendaEvent{"Sync", now.addSecs(30), now.addSecs(900)}}
                                        << " Sync in 0m";
        QTest::newRow("an hour away") << QList<AgendaEvent>{ev("Review", 60, 90)} << " Review · " + clock;
        QTest::newRow("ended exactly now") << QList<AgendaEvent>{ev("Done", -30, 0)} << "";
        QTest::newRow("started yesterday") << QList<AgendaEvent>{ev("Overnight", -24 * 60, 30)} << "";
        QTest::newRow("first in list order wins") << QList<AgendaEvent>{ev("Later", 30, 60), ev("Sooner", 5, 10)}
                                                  << " Later in 30m";
        QTest::newRow("long title") << QList<AgendaEvent>{ev("  Quarterly planning review   x  ", 5, 10)}
                                    << QString::fromUtf8(" Quarterly planning revi… in 5m");
        QTest::newRow("24 characters stay") << QList<AgendaEvent>{ev("abcdefghijklmnopqrstuvwx", 5, 10)}
                                            << " abcdefghijklmnopqrstuvwx in 5m";
        QTest::newRow("trailing blank cut") << QList<AgendaEvent>{ev("abcdefghijklmnopqrstuv  yz", 5, 10)}
                                            << QString::fromUtf8(" abcdefghijklmnopqrstuv… in 5m");
    }
    void statusText()
    {
        QFETCH(QList<AgendaEvent>, events);
        QFETCH(QString, text);
        QCOMPARE(StatusItem::statusText(events, QDateTime(QDate(2025, 3, 4), QTime(10, 0))), text);
    }
};

QTEST_GUILESS_MAIN(StatusItemTest)
#include "test_status_item.moc"
