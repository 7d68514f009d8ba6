// Deleting from a view when the Trash cannot take the item: every remover the
// views call keeps the file and the item listed, and the library tells why
// (the app shows that in the pill).
#include "library/context_library.h"
#include "testsupport.h"
#include "views_home.h"
#include "ui/ask/ask_views.h"
#include "ui/capture/capture_rows.h"
#include "ui/core/ask_service.h"
#include "ui/core/library_state.h"
#include "ui/engines/engine_editor.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

const QByteArray kThread = "---\ntitle: Budget\n---\n\n### Me · 2025-03-02T08:00:00Z\nBudget?\n\n"
                           "### Corvalint Bar\nAna has it.\n";

// One kind of item a view deletes: makes one, deletes it as the view does,
// and says whether it is still listed.
struct Removal
{
    std::function<QString()> make;  // the item's file or folder
    std::function<void()> remove;
    std::function<bool()> listed;
};

} // namespace

class FailedRemovalsTest : public QObject
{
    Q_OBJECT
private slots:
    void aFailedMoveKeepsTheItemAndIsTold()
    {
        TestSupport::ViewsHome home;
        ContextLibrary &library = ContextLibrary::shared();
        AskPageModel askPage;
        const QString asks = home.asks();
        QString captureID;
        std::optional<EngineEditor> editor;

        const QList<std::pair<const char *, Removal>> removals = {
            {"chat",
             {[&] {
                  TestSupport::writeFile(asks + "/2025-03-02-0800-budget.md", kThread);
                  AskService::shared().reload();
                  return asks + "/2025-03-02-0800-budget.md";
              },
              [&] { askPage.remove("2025-03-02-0800-budget"); },
              [&] { return AskService::shared().thread("2025-03-02-0800-budget").has_value(); }}},
            {"unreadable chat",
             {[&] {
                  TestSupport::writeFile(asks + "/broken.md", "### Me\n\xff\xfe\n");
                  AskService::shared().reload();
                  return asks + "/broken.md";
              },
              [&] { askPage.remove("unreadable/broken.md"); },
              [&] { return AskService::shared().unreadable().contains("broken.md"); }}},
            {"capture",
             {[&] {
                  const CaptureRecord made = library.createCapture(CaptureKind::thought, "Idea", {},
                                                                   QDateTime::currentDateTimeUtc());
                  captureID = made.id();
                  return made.folder;
              },
              [&] { HomeRows::trash(captureID); },
              [&] { return library.record(captureID).has_value(); }}},
            {"engine",
             {[&] {
                  TestSupport::writeFile(library.enginesFolder() + "/recap.md",
                                         "---\nname: Recap\nshortcut: recap\nscope: meeting\nresult: chat\n"
                                         "---\nWrite it.\n");
                  library.reloadEngines(true);
                  return library.enginesFolder() + "/recap.md";
              },
              [&] {
                  editor.emplace(*library.engine("recap"), false);
                  editor->remove();
              },
              [&] { return library.engine("recap").has_value() && (!editor || editor->failed()); }}},
        };

        // A file where the Trash folder should be: no move into it can work,
        // whoever runs the test.
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        QDir(trash).removeRecursively();
        QVERIFY(TestSupport::writeFile(trash, "not a folder"));

        for (const auto &[name, removal] : removals) {
            const QString path = removal.make();
            QVERIFY2(removal.listed(), name);
            QSignalSpy told(&library, &ContextLibrary::notRemoved);
            removal.remove();
            QVERIFY2(told.wait(), name);
            QVERIFY2(QFileInfo::exists(path), name);
            QVERIFY2(removal.listed(), name);
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().first().toString().contains("Trash"), name);
        }
    }
};

QTEST_MAIN(FailedRemovalsTest)
#include "test_failed_removals.moc"
