/*
 * Works out what the pill shows of an answer and passes its buttons on. The functions in
 * AnswerPage take plain values, and PillAnswerModel feeds them from answer_, deriving the target
 * from the action anew at each read. The body is cut to its head first, then has its list marks
 * rewritten, and only then becomes rich text. Opening a source, making content and following up go
 * to pill_ and do nothing without one, while copying is done here.
 */
#include "ui/pill/answer_page.h"

#include "agents/long_reply.h"
#include "library/text_utils.h"
#include "ui/ask/answer_text.h"

#include "ui/ask/ask_views.h"
#include "ui/kit/markdown_inline.h"
#include "ui/kit/app_icons.h"
#include "ui/pill/pill_view_model.h"

#include <QClipboard>
#include <QGuiApplication>

namespace AnswerPage {

// A letter is raised only at the start or straight after white space, so "send e-MAIL" becomes
// "Send E-mail".
QString capitalized(const QString &text)
{
    QString out = text;
    bool start = true;
    for (QChar &c : out) {
        c = start ? c.toUpper() : c.toLower();
        start = c.isSpace();
    }
    return out;
}

QString title(const std::optional<AskTarget> &target, const std::optional<QString> &action)
{
    if (!action)
        return QStringLiteral("Ask");
    // An action whose target wasn't recognised is still named, by its own word.
    if (!target)
        return capitalized(*action);
    // There is no default case, so a compiler can warn when a kind is added and not handled here;
    // symbol() does the same.
    switch (target->kind) {
    case AskTarget::Kind::reminders: return QStringLiteral("Reminders");
    case AskTarget::Kind::mail: return AppIcons::name(*AppIcons::forTarget(*target), QStringLiteral("Email"));
    case AskTarget::Kind::calendar: return AppIcons::name(*AppIcons::forTarget(*target), QStringLiteral("Calendar"));
    case AskTarget::Kind::connector: return target->connector ? target->connector->app : QString();
    }
    return {};
}

QString symbol(const std::optional<AskTarget> &target, const std::optional<QString> &action)
{
    if (!action)
        return QStringLiteral("questionmark.bubble");
    if (!target)
        return QStringLiteral("exclamationmark.triangle");
    switch (target->kind) {
    case AskTarget::Kind::reminders: return QStringLiteral("checklist");
    case AskTarget::Kind::mail: return QStringLiteral("envelope");
    case AskTarget::Kind::calendar: return QStringLiteral("calendar");
    case AskTarget::Kind::connector: return target->connector ? target->connector->icon : QString();
    }
    return {};
}

QString rewritten(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QString bare = TextUtils::trimSpacesAndTabs(line);
        // Tested before the plain bullet, because "- [ ] " starts with "- " as well and would
        // otherwise turn into a bullet followed by "[ ] ". For "  - [ ] Call back" the six
        // characters of the mark go and "☐  Call back" is left.
        if (bare.startsWith(QLatin1String("- [ ] ")))
            line = QStringLiteral("☐  ") + bare.mid(6);
        else if (bare.startsWith(QLatin1String("- ")) || bare.startsWith(QLatin1String("* ")))
            line = QStringLiteral("•  ") + bare.mid(2);
    }
    // split() keeps empty parts, so blank lines come back in their places.
    return lines.join(QLatin1Char('\n'));
}

QString attributed(const QString &text)
{
    // Rewritten before parsing, so the parser doesn't meet the "* " that opens a list line.
    return MarkdownInline::toRichText(MarkdownInline::parse(rewritten(text)));
}

QString icon(SidebarItem::Kind kind)
{
    // As the Library's source rows, but an Ask page is a question here.
    return kind == SidebarItem::Kind::ask ? QStringLiteral("questionmark.bubble") : AskViews::sourceIcon(kind);
}

} // namespace AnswerPage

PillAnswerModel::PillAnswerModel(QObject *parent) : PillAnswerFollower(parent) {}

std::optional<AskTarget> PillAnswerModel::target() const
{
    // Empty both without an action and when from() finds no target in it; title() and symbol()
    // tell the two apart by also getting the action.
    return answer_.action ? AskTarget::from(*answer_.action) : std::nullopt;
}

QString PillAnswerModel::title() const
{
    return AnswerPage::title(target(), answer_.action);
}

QString PillAnswerModel::symbol() const
{
    return AnswerPage::symbol(target(), answer_.action);
}

QString PillAnswerModel::icon() const
{
    const auto t = target();
    const auto source = t ? AppIcons::forTarget(*t) : std::nullopt;
    return source ? source->token() : QString();
}

QString PillAnswerModel::text() const
{
    const QString whole = answer_.displayText();
    if (whole.isEmpty())
        return {};
    const QString shown = LongReply::head(whole);
    // Equal sizes mean that nothing was cut. Cutting the plain text, not the rich text, keeps a
    // tag from being split.
    if (shown.size() == whole.size())
        return AnswerPage::attributed(whole);
    // The note is plain text joined to finished rich text, so it has to be escaped here.
    return AnswerPage::attributed(shown) + QStringLiteral("<p>")
           + AnswerText::cutNote(shown.size(), whole.size()).toHtmlEscaped() + QStringLiteral("</p>");
}

QVariantList PillAnswerModel::sources() const
{
    QVariantList out;
    for (const AskSource &source : answer_.sources)
        out << QVariantMap{{QStringLiteral("title"), source.title},
                           {QStringLiteral("symbol"), AnswerPage::icon(source.item.kind)}};
    return out;
}

bool PillAnswerModel::showsMakeContent() const
{
    for (const AskSource &source : answer_.sources)
        if (source.item.kind == SidebarItem::Kind::capture)
            return true;
    return false;
}

void PillAnswerModel::copy()
{
    if (auto *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(answer_.text);
    }
    copied_ = true;
    emit changed();
}

void PillAnswerModel::openSource(int index)
{
    // The index comes from QML, so it is checked against the sources held now.
    if (pill_ && index >= 0 && index < answer_.sources.size())
        pill_->openSource(answer_.sources.at(index).item);
}

void PillAnswerModel::makeContent()
{
    if (pill_)
        pill_->makeContent(answer_);
}

void PillAnswerModel::followUp()
{
    if (pill_)
        pill_->openThread(answer_.thread);
}
