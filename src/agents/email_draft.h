#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// An e-mail draft found in model output, opened in the user's mail program.
struct EmailDraft
{
    QStringList recipients;
    QString subject;
    QString body;

    bool operator==(const EmailDraft &) const = default;

    // A section is a draft when its title speaks of e-mail or its body has a
    // bold subject line.
    static bool looksLikeEmail(const QString &title, const QString &body);
    // The first line starting "subject" (stars removed, any case) gives the
    // subject; every other line is the body.
    static EmailDraft parse(const QString &text, const QStringList &recipients);

    // "mailto:a@x,b@y?subject=…&body=…"; none when no URL can be formed.
    std::optional<QUrl> mailtoURL() const;
    // Opens the draft with the desktop's mail handler. False when there was
    // no URL or the desktop could not open it, so the caller can say so.
    bool open() const;
};
