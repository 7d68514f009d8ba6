/*
 * Turns model text into an e-mail draft and hands it to the desktop as a mailto link. parse()
 * separates the subject from the body, and open() passes the link made by mailtoURL() to the
 * current UrlOpener.
 */
#include "agents/email_draft.h"

#include "agents/action_items.h"
#include "agents/url_opener.h"
#include "library/text_utils.h"

bool EmailDraft::looksLikeEmail(const QString &title, const QString &body)
{
    return title.toLower().contains(QLatin1String("email")) || body.toLower().contains(QLatin1String("**subject"));
}

EmailDraft EmailDraft::parse(const QString &text, const QStringList &recipients)
{
    EmailDraft draft;
    draft.recipients = recipients;
    QStringList bodyLines;
    for (const QString &line : text.split('\n')) {
        QString plain = line;
        plain.remove(QStringLiteral("**"));
        const QString stripped = TextUtils::trimBlanks(plain);
        // "**Subject:** Lunch" gives "Lunch". While the subject is still empty, a subject line
        // without a value is dropped and a later one may fill it; after that, such lines belong to
        // the body.
        if (draft.subject.isEmpty() && stripped.toLower().startsWith(QLatin1String("subject"))) {
            const qsizetype colon = stripped.indexOf(':');
            draft.subject = colon < 0 ? QString() : TextUtils::trimBlanks(stripped.mid(colon + 1));
            continue;
        }
        bodyLines << plain;
    }
    draft.body = bodyLines.join('\n').trimmed();
    return draft;
}

std::optional<QUrl> EmailDraft::mailtoURL() const
{
    // Each value is percent-encoded whole, so "&", "=", "+" and "#" in the
    // subject or body never end a field early.
    const QByteArray encoded = "mailto:" + recipients.join(',').toUtf8().toPercentEncoding("@,+") + "?subject="
                               + subject.toUtf8().toPercentEncoding() + "&body=" + body.toUtf8().toPercentEncoding();
    // Strict mode rejects a malformed link instead of repairing it.
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool EmailDraft::open() const
{
    const auto url = mailtoURL();
    return url && UrlOpener::current().open(*url);
}
