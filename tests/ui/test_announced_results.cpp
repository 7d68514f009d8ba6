// An assistant's result reaches the views as an announcement: a signal of
// the assistant itself (a brief being written, an import running) or of
// the store its result lands in (a capture made, a hand-off written, ideas
// added). Every view that hears one takes it in the turn it is announced,
// before the loop draws a frame, and with it whatever the assistant does
// next in that turn (the page of the brief opened, the pill shown): a view
// that draws a whole list again there (a list property it notifies, which
// a Repeater or a list view makes anew row by row) holds the interface for
// as long as the list takes to make. This reads the signals of every
// assistant and of every store an assistant uses, and every connection of
// the views (src/ui, src/app) to one of them, and follows each receiver
// into the functions of its class it calls: it must hand the work to a
// worker or a later turn (a keyed list's refresh, takeNewest, a timer), or
// the list properties it notifies in the turn must be in the table of
// short lists below with why they stay short. So an assistant or a
// connection added later is read too.
#include "allow_table.h"
#include "source_files.h"
#include "write_calls.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// A class of the sources: its signals and, for each signal, the properties
// it notifies whose type is a list a view draws row by row.
struct ClassInfo
{
    QSet<QString> signalNames;
    QHash<QString, QStringList> listsNotified;  // signal → properties
};

// The classes declared in the headers below `folders` of src/.
QHash<QString, ClassInfo> classesUnder(const QStringList &folders)
{
    static const QRegularExpression opening(QStringLiteral(R"(\bclass\s+(?:\w+\s+)?(\w+)\s*(?::[^;{]*)?\{)"));
    static const QRegularExpression property(
        QStringLiteral(R"(Q_PROPERTY\(\s*([\w:<>*\s]+?)\s+\*?(\w+)\s+READ\s+\w+[^)]*?\bNOTIFY\s+(\w+))"));
    static const QRegularExpression signal(QStringLiteral(R"(\bvoid\s+(\w+)\s*\()"));
    static const QRegularExpression section(QStringLiteral(R"(\b(signals|public|private|protected|public slots|private slots)\s*:)"));
    static const QRegularExpression listType(QStringLiteral(R"(^(QVariantList|QStringList|QList<.*>|QJSValue)$)"));
    QHash<QString, ClassInfo> classes;
    for (const SourceFiles::File &file : SourceFiles::filesIn(folders, {".h"})) {
        const QString &code = file.code;
        for (auto it = opening.globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            const QString body = SourceFiles::enclosedAt(code, match.capturedEnd() - 1);
            ClassInfo &info = classes[match.captured(1)];
            // The signals: the declarations between "signals:" and the next section.
            for (auto s = section.globalMatch(body); s.hasNext();) {
                const auto at = s.next();
                if (at.captured(1) != QLatin1String("signals"))
                    continue;
                const auto next = section.match(body, at.capturedEnd());
                const QString part = body.mid(at.capturedEnd(), next.hasMatch() ? next.capturedStart() - at.capturedEnd() : -1);
                for (auto m = signal.globalMatch(part); m.hasNext();)
                    info.signalNames.insert(m.next().captured(1));
            }
            for (auto p = property.globalMatch(body); p.hasNext();) {
                const auto m = p.next();
                if (listType.match(m.captured(1).simplified()).hasMatch())
                    info.listsNotified[m.captured(3)] << m.captured(2);
            }
        }
    }
    return classes;
}

// The announcers: every class declared under src/assistants with signals,
// and every class with signals whose shared instance an assistant uses
// (the stores its results land in), each with all its signals.
QHash<QString, QSet<QString>> announcers(const QHash<QString, ClassInfo> &lower, QSet<QString> *assistants)
{
    static const QRegularExpression shared(QStringLiteral(R"(\b(\w+)::shared\(\))"));
    QSet<QString> names;
    for (const SourceFiles::File &file : SourceFiles::filesIn({"assistants"}, {".h"})) {
        static const QRegularExpression declared(QStringLiteral(R"(\bclass\s+(\w+)\s*:\s*public\s+QObject)"));
        for (auto it = declared.globalMatch(file.code); it.hasNext();)
            assistants->insert(it.next().captured(1));
    }
    names = *assistants;
    for (const SourceFiles::File &file : SourceFiles::filesIn({"assistants"}, {".cpp"})) {
        for (auto it = shared.globalMatch(file.code); it.hasNext();)
            names.insert(it.next().captured(1));
    }
    QHash<QString, QSet<QString>> out;
    for (const QString &name : std::as_const(names)) {
        const auto info = lower.constFind(name);
        if (info != lower.cend() && !info->signalNames.isEmpty())
            out.insert(name, info->signalNames);
    }
    return out;
}

// The list properties "Class.property" a receiver notifies on the main
// thread: in the announcing turn, or in the turn that takes in what a worker
// worked out for it (the lambdas that run on a worker are left out of the
// functions read; the one taking the answer is read as the function's own).
class Receivers
{
public:
    Receivers(const QList<WriteCalls::Function> &functions, const QHash<QString, ClassInfo> &classes)
        : classes_(classes)
    {
        for (const WriteCalls::Function &f : functions)
            bodies_.insert(f.name, f.body);
    }

    // The lists notified in the turn by `code` running in class `owner`,
    // following the members of `owner` it calls.
    QStringList listsOf(const QString &code, const QString &owner, QSet<QString> &seen) const
    {
        static const QRegularExpression emitted(QStringLiteral(R"(\bemit\s+(?:\w+\s*(?:\.|->)\s*)?(\w+)\s*\()"));
        static const QRegularExpression called(QStringLiteral(R"((?<![\w.>:])(\w+)\s*\()"));
        QStringList lists;
        for (auto it = emitted.globalMatch(code); it.hasNext();)
            lists += notified(owner, it.next().captured(1));
        for (auto it = called.globalMatch(code); it.hasNext();) {
            const QString member = owner + QStringLiteral("::") + it.next().captured(1);
            if (seen.contains(member) || !bodies_.contains(member))
                continue;
            seen.insert(member);
            lists += listsOf(bodies_.value(member), owner, seen);
        }
        lists.removeDuplicates();
        return lists;
    }

    // The same for a receiver given as "&Class::member".
    QStringList listsOfMember(const QString &owner, const QString &member) const
    {
        if (classes_.value(owner).signalNames.contains(member))
            return notified(owner, member);
        QSet<QString> seen{owner + QStringLiteral("::") + member};
        return listsOf(bodies_.value(owner + QStringLiteral("::") + member), owner, seen);
    }

    bool knows(const QString &owner, const QString &member) const
    {
        return classes_.value(owner).signalNames.contains(member)
               || bodies_.contains(owner + QStringLiteral("::") + member);
    }

private:
    QStringList notified(const QString &owner, const QString &signal) const
    {
        QStringList lists;
        for (const QString &property : classes_.value(owner).listsNotified.value(signal))
            lists << owner + QLatin1Char('.') + property;
        return lists;
    }

    QHash<QString, QString> bodies_;
    QHash<QString, ClassInfo> classes_;
};

// The class of the function the place `at` of `code` lies in ("Class::name("
// at the start of a line before it).
QString enclosingClass(const QString &code, qsizetype at)
{
    static const QRegularExpression head(QStringLiteral(R"((?m)^(?:[\w:<>*&]+\s+)*?(\w+)::~?\w+\s*\()"));
    QString owner;
    for (auto it = head.globalMatch(code.left(at)); it.hasNext();)
        owner = it.next().captured(1);
    return owner;
}

// The receivers of the announcements among the views: for each, its place
// ("file: Class::signal -> receiver") and the lists it notifies in the
// announcing turn; a receiver that could not be read says so.
struct Heard
{
    QString place;
    QStringList lists;
    bool unread = false;
};

QList<Heard> receiversIn(const QString &file, const QString &code, const QHash<QString, QSet<QString>> &announced,
                         const Receivers &receivers)
{
    static const QRegularExpression connectCall(QStringLiteral(R"(\bconnect\s*\()"));
    static const QRegularExpression signalArg(QStringLiteral(R"(^&(\w+)::(\w+)$)"));
    static const QRegularExpression memberArg(QStringLiteral(R"(^&(\w+)::(\w+)$)"));
    static const QRegularExpression nameArg(QStringLiteral(R"(^\w+$)"));
    QList<Heard> heard;
    QHash<QString, int> lambdas;
    for (auto it = connectCall.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        const QStringList args = SourceFiles::argumentsAt(code, match.capturedEnd() - 1);
        if (args.size() < 3)
            continue;
        const auto sig = signalArg.match(args.at(1));
        if (!sig.hasMatch() || !announced.value(sig.captured(1)).contains(sig.captured(2)))
            continue;
        const QString receiver = args.size() >= 4 ? args.at(3) : args.at(2);
        const QString owner = enclosingClass(code, match.capturedStart());
        Heard h;
        const QString head = file + QStringLiteral(": ") + sig.captured(1) + QStringLiteral("::") + sig.captured(2)
                             + QStringLiteral(" -> ");
        if (const auto member = memberArg.match(receiver); member.hasMatch()) {
            h.place = head + member.captured(1) + QStringLiteral("::") + member.captured(2);
            h.unread = !receivers.knows(member.captured(1), member.captured(2));
            h.lists = receivers.listsOfMember(member.captured(1), member.captured(2));
        } else {
            // A lambda, written here or kept in a variable of the function.
            QString lambda = receiver;
            if (nameArg.match(receiver).hasMatch()) {
                const QRegularExpression kept(QStringLiteral(R"(\b%1\s*=\s*\[)").arg(receiver));
                QString before = code.left(match.capturedStart());
                const qsizetype at = before.lastIndexOf(kept);
                lambda = at < 0 ? QString() : code.mid(at);
                if (at >= 0) {
                    const qsizetype open = lambda.indexOf(QLatin1Char('{'));
                    lambda = open < 0 ? QString() : SourceFiles::enclosedAt(lambda, open);
                }
            }
            const int n = ++lambdas[head];
            h.place = head + QStringLiteral("lambda") + (n > 1 ? QStringLiteral(" %1").arg(n) : QString());
            h.unread = lambda.isEmpty();
            QSet<QString> seen;
            h.lists = receivers.listsOf(lambda, owner, seen);
        }
        heard << h;
    }
    return heard;
}

} // namespace

class AnnouncedResultsTest : public QObject
{
    Q_OBJECT

    // The signals of the stores the assistants use, each with why it does
    // or does not carry an assistant's result to the views. Every signal of
    // an assistant itself carries one.
    const QHash<QString, QString> carried{
        {"ContextLibrary::capturesChanged", "a capture an assistant made or moved: a brief, an import's chats"},
        {"ContextLibrary::captureFilesChanged", "a hand-off an assistant wrote: a brief"},
        {"MemoryStore::ideasChanged", "the ideas a pass found"},
        {"MemoryStore::promisesChanged", "what the imported chats were memorised into"},
        {"MemoryStore::peopleChanged", "what the imported chats were memorised into"},
        {"MemoryStore::projectsChanged", "what the imported chats were memorised into"},
        {"MemoryStore::companiesChanged", "what the imported chats were memorised into"},
        {"AgentPause::pausedChanged", "an agent that failed for every capture, paused"},
    };
    const QHash<QString, QString> notCarried{
        {"ContextLibrary::enginesChanged", "the user's engine files"},
        {"ContextLibrary::systemEnginesChanged", "the built-in engines"},
        {"ContextLibrary::engineWarningsChanged", "the user's engine files"},
        {"ContextLibrary::voicesChanged", "the user's voice files"},
        {"ContextLibrary::folderChanged", "a folder a view watches, written by another program"},
        {"ContextLibrary::notRemoved", "a deletion the user made"},
        {"ContextLibrary::pollTick", "the slow look for changes"},
        {"MemoryStore::statusChanged", "the memory's own reading of its files"},
        {"MemoryStore::loaded", "the memory's own reading of its files"},
        {"MemoryStore::promiseNotSaved", "a tick the user made"},
        {"MemoryStore::pageNotSaved", "an edit the user made"},
        {"Settings::changed", "the assistants write only their own marks (the day's pass, the last import)"},
        {"Settings::written", "the assistants write only their own marks (the day's pass, the last import)"},
    };

    QList<Heard> all()
    {
        const QHash<QString, ClassInfo> classes = classesUnder({"library", "memory", "agents", "assistants", "ui", "app"});
        QSet<QString> assistants;
        QHash<QString, QSet<QString>> announced = announcers(classes, &assistants);
        QStringList unknown;
        for (auto it = announced.begin(); it != announced.end(); ++it) {
            if (assistants.contains(it.key()))
                continue;
            for (const QString &signal : QSet<QString>(it.value())) {
                const QString name = it.key() + QStringLiteral("::") + signal;
                if (notCarried.contains(name))
                    it->remove(signal);
                else if (!carried.contains(name))
                    unknown << name;
            }
        }
        unknown.sort();
        [&] {
            QVERIFY2(assistants.size() >= 5, "the assistants were not read");
            QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("signals of a store the assistants use; say whether "
                                                                  "each carries an assistant's result:\n  ")
                                                   + unknown.join(QStringLiteral("\n  "))));
        }();
        const Receivers receivers(WriteCalls::functionsUnder({"ui", "app"}), classes);
        QList<Heard> heard;
        for (const SourceFiles::File &file : SourceFiles::filesIn({"ui", "app"}, {".cpp"}))
            heard += receiversIn(file.name, file.code, announced, receivers);
        return heard;
    }

private slots:
    // The walk on a view of its own: a list it notifies at once, from a
    // member it calls, from a lambda, or once a worker's answer is taken
    // in, is found; rows taken in by key are not a list drawn whole.
    void theWalkFindsEachWayToAList_data()
    {
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("members");  // the bodies of View's members, "name: body" per line
        QTest::addColumn<QStringList>("lists");
        const QStringList rows{"View.rows"};
        QTest::newRow("its notifying signal") << "&View::changed" << "" << rows;
        QTest::newRow("a member that notifies") << "&View::reload" << "reload: { rows_ = make(); emit changed(); }" << rows;
        QTest::newRow("a lambda, through a member")
            << "[this] { reload(); }" << "reload: { emit changed(); }" << rows;
        QTest::newRow("the answer of a worker")
            << "&View::refresh"
            << "refresh: { takeNewest(this, generation_, [all] { return make(all); }, [this](Rows r) { rows_ = r; emit changed(); }); }"
            << rows;
        QTest::newRow("rows kept by key") << "&View::refresh" << "refresh: { keyed_.refresh([all] { return make(all); }); }"
                                          << QStringList();
        QTest::newRow("a signal of no list") << "&View::titleChanged" << "" << QStringList();
    }
    void theWalkFindsEachWayToAList()
    {
        QFETCH(QString, receiver);
        QFETCH(QString, members);
        QFETCH(QStringList, lists);
        QHash<QString, ClassInfo> classes;
        classes["View"].signalNames = {"changed", "titleChanged"};
        classes["View"].listsNotified["changed"] = QStringList{"rows"};
        QList<WriteCalls::Function> functions;
        for (const QString &line : members.split('\n', Qt::SkipEmptyParts))
            functions.append({"View::" + line.section(':', 0, 0), "ui/view.cpp", line.section(": ", 1)});
        const QString code = "View::View()\n{\n    connect(&ContextLibrary::shared(), &ContextLibrary::capturesChanged, "
                             "this, " + receiver + ");\n}\n";
        const QList<Heard> heard = receiversIn("ui/view.cpp", code, {{"ContextLibrary", {"capturesChanged"}}},
                                               Receivers(functions, classes));
        QCOMPARE(heard.size(), 1);
        QVERIFY(!heard.first().unread);
        QCOMPARE(heard.first().lists, lists);
    }

    void everyViewTakesAnAssistantsResultInWithoutARebuiltList()
    {
        // The lists notified in the turn of an announcement, and why each
        // stays short whatever the library holds.
        const QHash<QString, QString> shortLists{
            {"TodayModel.activity", "the action runs shown: at most five"},
            {"NoteAudioModel.levels", "the bars of a live recording's meter, a fixed number"},
            {"TodayModel.days", "read by no view: Today's rows come from its keyed rows"},
            {"TodayModel.handoffEngines", "the engines a capture row offers: the library's engines, not its captures"},
            {"EnginesPage.sections", "the engines, in their sections"},
            {"EnginesPage.warnings", "one line per engine file that did not read"},
            {"EnginesPage.explainerNames", "the built-in explainer engines"},
            {"PrepDetailModel.attendees", "the attendees of one meeting"},
            {"EngineEditor.apps", "the apps an engine may run in"},
            {"EngineEditor.places", "the places an engine may write to"},
            {"EngineEditor.models", "the agent's models"},
            {"CaptureNoteModel.chips", "the chips of one note: its people and projects"},
            {"NoteDocumentModel.chips", "the chips of one note: its people and projects"},
            {"AskBoxEngines.slashEngines", "the engines a slash offers"},
            {"AskBoxEngines.chipEngines", "the engines of the ask box's chips"},
        };
        // Receivers the walk cannot read (a lambda handed in from elsewhere),
        // and how each takes the announcement.
        const QHash<QString, QString> readByHand{
            {"ui/pages/memory_pages.cpp: ContextLibrary::capturesChanged -> lambda",
             "the function each memory page hands in: the person's, company's and project's pages work their "
             "lists out again on a worker and take them in row by row; the ideas page refreshes its keyed rows"},
        };
        QStringList unread;
        QList<SourceFiles::Found> lists;
        for (const Heard &h : all()) {
            if (h.unread && !readByHand.contains(h.place))
                unread << h.place;
            for (const QString &list : h.lists)
                lists.append({list, h.place + QStringLiteral(": ") + list});
        }
        QVERIFY2(unread.isEmpty(), qPrintable(QStringLiteral("receivers of an announcement the walk could not read; "
                                                             "say how each takes it:\n  ")
                                              + unread.join(QStringLiteral("\n  "))));
        // A list no receiver notifies any more leaves the table.
        const QString mismatch = SourceFiles::tableMismatch(
            lists, shortLists,
            QStringLiteral("lists drawn whole again in the turn an assistant's result is announced (take it in on a "
                           "worker or row by row, or say why the list is short):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

QTEST_GUILESS_MAIN(AnnouncedResultsTest)
#include "test_announced_results.moc"
