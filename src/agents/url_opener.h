#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

// Opening links and apps with the desktop's defaults. The action links and
// mail drafts go through the installed opener, so tests can put a recorder
// in its place and nothing is opened for real.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Whether an application is registered for the URL's scheme.
    virtual bool hasHandler(const QUrl &url) const = 0;
    // Hands the URL to the desktop; false when that failed.
    virtual bool open(const QUrl &url) = 0;
    // The desktop entry id (e.g. "thunderbird.desktop") of the application
    // that opens links of a scheme; empty when there is none or it is unknown.
    virtual QString defaultHandler(const QString &scheme) const
    {
        Q_UNUSED(scheme);
        return {};
    }
    // The handler as defaultHandler() gives it once the answer is in; none
    // while it is still being looked up, so that no caller keeps a guess.
    virtual std::optional<QString> knownHandler(const QString &scheme) const { return defaultHandler(scheme); }
    // Starts finding the handlers of these schemes ahead of their first use.
    virtual void prefetch(const QStringList &schemes) { Q_UNUSED(schemes); }
    // The desktop entry id of the application that opens files of a MIME
    // type (e.g. "text/calendar"); empty when there is none. Asked when the
    // user opens the app, on the caller's thread.
    virtual QString defaultHandlerForType(const QString &mimeType) const
    {
        Q_UNUSED(mimeType);
        return {};
    }
    // Starts a program with an argument list (never through a shell), not
    // waiting for it; false when it could not be started.
    virtual bool launch(const QString &program, const QStringList &arguments);

    static UrlOpener &current();
    // nullptr puts the desktop opener back.
    static void install(std::shared_ptr<UrlOpener> opener);
};

// The desktop: QDesktopServices to open; the desktop's default application
// for "x-scheme-handler/<scheme>" (MimeDefaults) to find a handler. The
// look-up never runs on the caller's thread: a scheme not asked about yet is
// looked up in the background and counts as having no handler until the
// answer is in; answers are kept per scheme for the life of the process.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool hasHandler(const QUrl &url) const override;
    bool open(const QUrl &url) override;
    QString defaultHandler(const QString &scheme) const override;
    std::optional<QString> knownHandler(const QString &scheme) const override;
    void prefetch(const QStringList &schemes) override;
    QString defaultHandlerForType(const QString &mimeType) const override;
    // Forgets every answer (tests).
    static void clearCache();
};
