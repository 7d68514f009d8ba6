// The library folder is named in texts from one place
// (ContextLibrary::shownRoot): no source spells out a fixed "~/Pelko", and
// with PELKO_ROOT elsewhere every view that names the folder shows where it
// really is.
#include "library/context_library.h"
#include "qml_smoke.h"
#include "source_files.h"
#include "testsupport.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestSupport;

namespace {

// Every "text" of the view's objects, hidden ones and attached tool tips too.
QStringList textsOf(QObject *root)
{
    QStringList texts;
    QList<QObject *> all = root->findChildren<QObject *>();
    all.prepend(root);
    for (QObject *object : all) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : item->childItems())
                if (!all.contains(child))
                    all.append(child);
        const QVariant text = object->property("text");
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            texts << text.toString();
    }
    return texts;
}

} // namespace

class LibraryFolderNameTest : public QObject
{
    Q_OBJECT
private slots:
    // A fixed spelling of the folder in a view or in code would go stale as
    // soon as the library lives elsewhere. Comments may name the default.
    void noSourceSpellsTheFolder()
    {
        const QString src = SourceFiles::srcRoot();
        QVERIFY(QFileInfo(src + "/ui/kit/qml").isDir());
        QStringList found;
        const QList<SourceFiles::File> files = SourceFiles::files(src, {".qml", ".cpp", ".h", ".js"});
        for (const SourceFiles::File &file : files) {
            const QStringList lines = file.text.split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QString line = lines.at(i);
                if (line.trimmed().startsWith("//") || line.trimmed().startsWith("*"))
                    continue;
                const qsizetype comment = line.indexOf(QRegularExpression("\\s//\\s"));
                if (comment >= 0)
                    line.truncate(comment);
                if (line.contains("~/Pelko"))
                    found << file.name + ':' + QString::number(i + 1);
            }
        }
        QVERIFY(files.size() > 300);
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void viewsNameTheRealFolder_data()
    {
        QTest::addColumn<QString>("qml");  // a file of qrc:/qml, or a snippet
        QTest::newRow("settings") << "qrc:/qml/SettingsWindow.qml";
        QTest::newRow("set-up") << "qrc:/qml/OnboardingWindow.qml";
        QTest::newRow("set-up voice step") << "VoiceStep { width: 600 }";
        QTest::newRow("home card") << "HowItWorks { width: 600 }";
        QTest::newRow("sidebar") << "LibrarySidebar { width: 260; height: 700 }";
    }
    void viewsNameTheRealFolder()
    {
        QFETCH(QString, qml);
        TempHome home;
        QTemporaryDir elsewhere;
        const QString root = elsewhere.path() + "/Team Notes";
        qputenv("PELKO_ROOT", root.toUtf8());
        ContextLibrary::resetShared();
        QCOMPARE(ContextLibrary::shared().shownRoot(), root);

        auto view = qml.startsWith("qrc:") ? QmlSmoke::load(QUrl(qml), QSize(760, 720))
                                           : QmlSmoke::loadSnippet("folder", qml, QSize(760, 720));
        QVERIFY2(view.errors.isEmpty(), qPrintable(view.errors.join('\n')));
        const QStringList texts = textsOf(view.root());
        QStringList naming;
        for (const QString &text : texts) {
            QVERIFY2(!text.contains("~/Pelko"), qPrintable(text));
            if (text.contains(root))
                naming << text;
        }
        QVERIFY2(!naming.isEmpty(), qPrintable(texts.join('\n')));

        // Inside the home folder it is shortened.
        qputenv("PELKO_ROOT", (home.root() + "/../Elsewhere").toUtf8());
        ContextLibrary::resetShared();
        QCOMPARE(ContextLibrary::shared().shownRoot(), QString("~/Elsewhere"));
        ContextLibrary::resetShared();
    }
};

QTEST_MAIN(LibraryFolderNameTest)
#include "test_library_folder_name.moc"
