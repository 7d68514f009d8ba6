// What QML reads of a view model is read again at every change of what a
// binding depends on, on the main thread: a property's READ function, or a
// Q_INVOKABLE called from a binding, that walks a list growing with the
// library (the action runs, the captures, the promises, the people, the
// chats, the calendar's events, a conversation's turns, a transcript's lines)
// holds the interface in proportion to it each time. Such rows are worked
// out once, when their source changes (on a worker, takeNewest or a keyed
// list's refresh), and the getter hands out what was kept.
// This reads every class of the views and of the app that shows itself to
// QML, finds the body of each READ function and each Q_INVOKABLE (in the
// class, or defined in a source file), and names those that touch one of
// the growing lists: by the accessor itself, through the stores' own
// members, or through a helper of any floor that does, however many helpers
// down (write_calls.h). Each must be in the table below with why it may.
// Not reached: a getter defined in a base class other than its own, a
// getter that reaches a list through a hook (a std::function handed in by
// the app), a call through a pointer or a virtual, and a walk of a list the
// model copied into a member of its own and kept.
#include "allow_table.h"
#include "source_files.h"
#include "write_calls.h"

#include <QHash>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The lists that grow with the library, by the accessors and the members
// that hold them.
const QList<std::pair<QString, QRegularExpression>> &growingLists()
{
    static const QList<std::pair<QString, QRegularExpression>> lists = [] {
        // A store's own member walked: a loop over it, an algorithm over its
        // ends, or a search of it.
        const auto walked = [](const char *members) {
            return QStringLiteral(R"(for\s*\([^;{}]*:\s*(?:std::as_const\s*\(\s*)?(?:%1)\b)"
                                  R"(|for\s*\([^;{}]*;[^;{}]*\b(?:%1)\s*\.\s*(?:size|count)\s*\(\s*\)\s*;)"
                                  R"(|\bstd::\w+\s*\(\s*(?:%1)\s*\.\s*c?r?begin\b)"
                                  R"(|\b(?:%1)\s*\.\s*(?:indexOf|lastIndexOf|contains|count|removeIf|removeAll)\s*\()")
                .arg(QLatin1String(members));
        };
        const QList<std::pair<QString, QString>> table = {
            {"the action runs",
             R"(\bActionRunner::shared\(\)\s*\.\s*runs\s*\(|\b(?:runner|actions)\s*(?:\.|->)\s*runs\s*\(\s*\)|)"
                 + walked("runs_")},
            {"the captures", R"((?:\.|->)\s*captures\s*\(\s*\)|)" + walked("captures_")},
            {"the promises", R"((?:\.|->)\s*promises\s*\(\s*\)|)" + walked("promises_")},
            {"the people, projects and companies",
             R"((?:\.|->)\s*(?:people|projects|companies)\s*\(\s*\)|)" + walked("people_|projects_|companies_")},
            {"the ideas", R"(\bMemoryStore::shared\(\)\s*\.\s*ideas\s*\(|)" + walked("ideas_")},
            {"the chats of Ask", R"((?:\.|->)\s*threads\s*\(\s*\)|)" + walked("threads_")},
            {"a chat's turns", R"(for\s*\([^;{}]*:\s*(?:std::as_const\s*\(\s*)?\w+\s*(?:\.|->)\s*turns\b)"},
            {"the calendar's events",
             R"((?:\.|->)\s*(?:agenda|upcoming|upcomingEvents)\s*\(\s*\)|)" + walked("agenda_|upcoming_")},
            {"a transcript's lines", R"((?:\.|->)\s*(?:segments|transcriptSoFar)\s*\(\s*\)|)" + walked("segments_")},
        };
        QList<std::pair<QString, QRegularExpression>> made;
        for (const auto &[name, pattern] : table)
            made.append({name, QRegularExpression(pattern)});
        return made;
    }();
    return lists;
}

QRegularExpression anyGrowingList()
{
    QStringList patterns;
    for (const auto &[name, pattern] : growingLists())
        patterns << QStringLiteral("(?:") + pattern.pattern() + QLatin1Char(')');
    return QRegularExpression(patterns.join(QLatin1Char('|')));
}

// A function QML reads: "Class::name", its header, and its body when the
// class holds it.
struct Getter
{
    QString name;
    QString file;
    QString inlineBody;
};

// The READ functions and the Q_INVOKABLEs of each class declared in `code`.
QList<Getter> gettersIn(const QString &file, const QString &code)
{
    static const QRegularExpression classStart(QStringLiteral(R"(\b(?:class|struct)\s+(\w+)\s*(?::[^;{]*)?\{)"));
    static const QRegularExpression property(QStringLiteral(R"(\bQ_PROPERTY\s*\()"));
    static const QRegularExpression read(QStringLiteral(R"(\bREAD\s+(\w+))"));
    // A Q_INVOKABLE that returns nothing is a user's action, not a value a
    // binding reads.
    static const QRegularExpression invokable(QStringLiteral(R"(\bQ_INVOKABLE\s+(?!void\b)[^;{(]*?\b(\w+)\s*\()"));
    QList<Getter> found;
    for (auto it = classStart.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QString body = SourceFiles::enclosedAt(code, match.capturedEnd() - 1);
        if (!body.contains(QLatin1String("Q_PROPERTY")) && !body.contains(QLatin1String("Q_INVOKABLE")))
            continue;
        QStringList names;
        for (auto p = property.globalMatch(body); p.hasNext();) {
            const auto at = p.next();
            const QString arguments = SourceFiles::enclosedAt(body, at.capturedEnd() - 1);
            if (const auto r = read.match(arguments); r.hasMatch())
                names << r.captured(1);
        }
        for (auto i = invokable.globalMatch(body); i.hasNext();)
            names << i.next().captured(1);
        names.removeDuplicates();
        for (const QString &name : std::as_const(names)) {
            // A body written in the class: "name(…) const {".
            QString inlineBody;
            const QRegularExpression declared(QStringLiteral(R"((?<![\w.>:])%1\s*\()").arg(name));
            for (auto d = declared.globalMatch(body); d.hasNext() && inlineBody.isEmpty();) {
                const auto at = d.next();
                const qsizetype open = at.capturedEnd() - 1;
                qsizetype after = open + SourceFiles::enclosedAt(body, open).size() + 2;
                static const QRegularExpression qualifiers(QStringLiteral(R"(\G\s*(?:(?:const|override|final|noexcept)\b\s*)*)"));
                after = qualifiers.match(body, after).capturedEnd();
                if (after >= 0 && after < body.size() && body.at(after) == u'{')
                    inlineBody = SourceFiles::enclosedAt(body, after);
            }
            found.append({match.captured(1) + QStringLiteral("::") + name, file, inlineBody});
        }
    }
    return found;
}

QList<Getter> gettersUnder(const QStringList &folders)
{
    QList<Getter> found;
    for (const SourceFiles::File &header : SourceFiles::filesIn(folders, {".h"}))
        found += gettersIn(header.name, header.code);
    return found;
}

// The functions of these folders of src/ by their full names, those written
// on one line too.
QList<WriteCalls::Function> definedUnder(const QStringList &folders)
{
    QList<WriteCalls::Function> functions = WriteCalls::functionsUnder(folders);
    for (const WriteCalls::Function &function : WriteCalls::oneLinersUnder(folders))
        if (function.name.contains(QLatin1String("::")))
            functions.append(function);
    return functions;
}

// What reaches a growing list in a getter's body: the list's name for a
// touch of its own, or the helper it calls that does.
class Walks
{
public:
    Walks() : Walks(definedUnder(allFloors())) {}
    // Helpers judged once for all their callers: what they walk, and when.
    static const QHash<QString, QString> &judged()
    {
        static const QHash<QString, QString> helpers = {
            {"AskService::thread", "by id, through a table of places made again only when the chats moved"},
            {"MemoryStore::email", "a sorted table of the attendees' addresses, made again after the captures changed"},
            {"MeetingPrep::brief", "by the event's id in a table made again after the captures changed"},
            {"CaptureNoteModel::refreshChips",
             "the chips are made again only when the capture's start, kind or attendees, the people, the "
             "projects or the next meetings changed"},
        };
        return helpers;
    }

    QStringList in(const WriteCalls::Function &getter) const
    {
        QStringList found;
        for (const auto &[name, pattern] : growingLists())
            if (pattern.match(getter.body).hasMatch())
                found << name;
        for (const QString &call : helpers_.writesIn(getter, [](const QString &) { return true; }))
            if (helpers_.found().contains(call) && call != getter.name)
                found << call;
        return found;
    }

    // What makes `helper` one: the list it touches or the helper it calls.
    QString by(const QString &helper) const { return helpers_.found().value(helper); }

private:
    // A store's shared() and the constructors are no walk of a getter's:
    // they run once, when the store is made.
    explicit Walks(const QList<WriteCalls::Function> &functions) : helpers_(functions, madeOnce(functions), anyGrowingList()) {}
    static QStringList madeOnce(const QList<WriteCalls::Function> &functions)
    {
        QStringList names;
        for (const WriteCalls::Function &function : functions) {
            const QStringList parts = function.name.split(QStringLiteral("::"));
            if (parts.size() >= 2 && (parts.last() == QLatin1String("shared") || parts.last() == parts.at(parts.size() - 2)))
                names << function.name;
        }
        return names + judged().keys();
    }
    static QStringList allFloors()
    {
        return {"library", "agents", "memory", "speech", "recording", "dictation", "assistants", "platform", "ui", "app"};
    }
    WriteCalls::Writers helpers_;
};

// Each getter that walks, "Class::name: list or helper", with why it may.
const QHash<QString, QString> &allowed()
{
    static const QHash<QString, QString> places = {
        // The first, the count or whether there is any: no walk.
        {"ChatModel::suggestions: the people, projects and companies", "the first person's name only"},
        {"PeopleIndexModel::subtitle: the people, projects and companies", "the count only"},
        {"IdeasPageModel::empty: the ideas", "whether there is any"},
        {"TodayModel::idea: the ideas", "the newest idea only"},
        {"EngineEditor::tryAvailable: EngineEditor::tryTarget",
         "the first person or company only; the newest meeting is kept as the captures change"},
        {"EngineEditor::tryLabel: EngineEditor::tryTarget",
         "the first person or company only; the newest meeting is kept as the captures change"},
        {"NotePaneModel::liveTrailer: NoteTexts::latestLine", "the live transcript's last line only, of a shared copy"},
        {"NotePaneModel::statusText: NotePaneModel::liveTrailer", "the live transcript's last line only, of a shared copy"},
        // A window of the calendar, not the calendar.
        {"PersonPageModel::meetingsLine: the calendar's events", "the meetings of the next 12 hours (MeetingPrep's window)"},
        // A user's action that returns whether it went: once per click or
        // key, never read by a binding.
        {"IdeasPageModel::make: the ideas", "\"Make\" on one idea finds it among the ideas"},
    };
    return places;
}

// The old Activity rows of the Today page: every run of the day copied at
// each read, to show five.
const char *const plantedActivity = R"(
{
    QVariantList rows;
    const QLocale locale;
    for (const ActionRun &run : TodayPage::recentRuns(ActionRunner::shared().runs(), TodayHooks::shared().now())) {
        if (rows.size() == 5)
            break;
        rows.append(QVariantMap{{"id", run.id}});
    }
    return rows;
})";

} // namespace

class GettersThatWalkTest : public QObject
{
    Q_OBJECT
private slots:
    // The reading of the classes: READ functions and Q_INVOKABLEs, with a
    // body written in the class or not.
    void theGettersAreRead()
    {
        const QString header = QStringLiteral(R"(
class Page : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
public:
    QVariantList rows() const;
    bool isBusy() const { return busy_ && store().promises().isEmpty(); }
    Q_INVOKABLE QString name(const QString &id) const;
    Q_INVOKABLE void tick(const QString &id) { MemoryStore::shared().setPromise(id, true); }
};
struct Plain { int rows() const { return 0; } };
)");
        const QList<Getter> found = gettersIn("ui/page.h", SourceFiles::codeOf(header));
        QStringList names;
        for (const Getter &getter : found)
            names << getter.name + (getter.inlineBody.isEmpty() ? QString() : QStringLiteral(" {}"));
        // tick() is an action: it returns nothing a binding could read.
        QCOMPARE(names, (QStringList{"Page::rows", "Page::isBusy {}", "Page::name"}));
        QVERIFY(found.at(1).inlineBody.contains("promises()"));
    }

    // The old Activity rows, planted in a copy of the text, are caught; the
    // helper that walks is named when the getter calls it.
    void theOldActivityRowsAreCaught()
    {
        const Walks walks;
        QCOMPARE(walks.in({"TodayModel::activity", "ui/today/today_model.cpp", QString::fromLatin1(plantedActivity)}),
                 QStringList{"the action runs"});
        QCOMPARE(walks.in({"Page::rows", "ui/page.cpp", "{ return SomePage::captureRows(); }"}), QStringList{});
    }

    // Every getter of the views and the app that walks what grows is one
    // the table names.
    void everyGetterThatWalksIsNamed()
    {
        const QList<WriteCalls::Function> defined = definedUnder({"ui", "app"});
        QHash<QString, WriteCalls::Function> byName;
        for (const WriteCalls::Function &function : defined)
            byName.insert(function.name, function);
        const Walks walks;
        const QList<Getter> getters = gettersUnder({"ui", "app"});
        QVERIFY2(getters.size() > 100, "the views' getters were not found");
        QStringList unread;
        QStringList unnamed;
        QList<SourceFiles::Found> places;
        for (const Getter &getter : getters) {
            WriteCalls::Function function{getter.name, getter.file, getter.inlineBody};
            if (getter.inlineBody.isEmpty()) {
                const auto it = byName.constFind(getter.name);
                if (it == byName.cend()) {
                    unread << getter.name;
                    continue;
                }
                function = *it;
            }
            for (const QString &walk : walks.in(function)) {
                const QString place = getter.name + QStringLiteral(": ") + walk;
                places.append({place, QStringLiteral("%1 (%2)").arg(place, function.file)});
                if (!allowed().contains(place))
                    unnamed << places.last().told;
            }
        }
        unnamed.removeDuplicates();
        unread.removeDuplicates();
        for (const QString &place : std::as_const(unnamed))
            qWarning("%s", qPrintable(place));
        qInfo("%lld getters read; bodies not found for: %s", qlonglong(getters.size()),
              qPrintable(unread.join(QStringLiteral(", "))));
        for (const QString &place : std::as_const(unnamed)) {
            const QString helper = place.section(QStringLiteral(": "), 1).section(QLatin1Char(' '), 0, 0);
            QStringList chain{helper};
            for (QString at = helper; walks.by(at).size() && chain.size() < 8;)
                chain << (at = walks.by(at));
            qInfo("  %s", qPrintable(chain.join(QStringLiteral(" <- "))));
        }
        const QString mismatch = SourceFiles::tableMismatch(
            places, allowed(),
            QStringLiteral("a getter QML reads walks a list that grows; work the value out when the list changes, or "
                           "say why it may:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(GettersThatWalkTest)
#include "test_getters_that_walk.moc"
