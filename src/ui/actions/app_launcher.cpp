/*
 * Turns the command line of a desktop entry into separate arguments and uses it to open the
 * calendar app. openCalendarApp() tries that command first and falls back to opening the event
 * store's folder. An empty argument list means there is no usable command.
 */
#include "ui/actions/app_launcher.h"

#include "agents/event_export.h"
#include "agents/url_opener.h"
#include "ui/kit/app_icons.h"

#include <QUrl>

namespace AppLauncher {

QStringList execArguments(const QString &exec)
{
    // For example, "/opt/My App/cal" --view=%U 100%% gives three words: /opt/My App/cal, --view=
    // and 100%.
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()
                       && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                // Stepping over the escaped character keeps an escaped quote from ending the
                // quoted part. A backslash before other characters stays as text.
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec[++i];
            if (code == QLatin1Char('%'))
                word += code;
            // Every other field code stands for something we do not pass.
        } else {
            word += c;
        }
    }
    // An unclosed quote rejects the whole line, so no half-read command is launched.
    if (quoted)
        return {};
    if (inWord && !word.isEmpty())
        words << word;
    // A word that was only a field code leaves nothing.
    words.removeAll(QString());
    return words;
}

QStringList calendarAppCommand()
{
    const auto app = DesktopEntries::calendarAppNow();
    return app ? execArguments(app->command) : QStringList();
}

QStringList knownCalendarAppCommand()
{
    const auto app = DesktopEntries::calendarApp();
    return app ? execArguments(app->command) : QStringList();
}

bool openCalendarApp()
{
    auto &desktop = UrlOpener::current();
    const QStringList argv = calendarAppCommand();
    // A failed launch falls through to the folder as well.
    if (!argv.isEmpty() && desktop.launch(argv.first(), argv.mid(1)))
        return true;
    const auto store = CalendarExport::eventStore();
    const QString folder = store ? store->location() : QString();
    return !folder.isEmpty() && desktop.open(QUrl::fromLocalFile(folder));
}

} // namespace AppLauncher
