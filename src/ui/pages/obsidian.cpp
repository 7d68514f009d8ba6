/*
 * Opens files in Obsidian by link, after reading from its settings which folders it knows as
 * vaults. open() asks installed(), then vaults(), then builds the address with linkText(), and its
 * Outcome tells the caller whether to show the alert made by alertMessage() and alertText(). The
 * file and the vault folders both go through resolved() before they are compared, so a file
 * reached by a symbolic link still matches its vault.
 */
#include "ui/pages/obsidian.h"

#include "agents/url_opener.h"
#include "library/text_utils.h"
#include "ui/kit/file_reveal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace Obsidian {

namespace {
// Serves twice: as the name of the Flatpak's desktop entry and as its folder under ~/.var/app.
const QString flatpakID = QStringLiteral("md.obsidian.Obsidian");

// The path with links resolved; the cleaned path when it does not exist.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QString settingsPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG base directory specification has relative paths ignored, so a relative value counts
    // as unset.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString native = config + QStringLiteral("/obsidian/obsidian.json");
    if (QFileInfo::exists(native))
        return native;
    // Returned without a check that it exists; vaults() gives an empty list when the file cannot
    // be read.
    return QDir::homePath() + QStringLiteral("/.var/app/") + flatpakID + QStringLiteral("/config/obsidian/obsidian.json");
}
} // namespace

bool installed()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &folder : folders) {
        for (const QString &entry : {QStringLiteral("obsidian.desktop"), flatpakID + QStringLiteral(".desktop")}) {
            if (QFileInfo::exists(folder + QStringLiteral("/applications/") + entry))
                return true;
        }
    }
    // Asked last, for an installation whose desktop entry has another name or lies elsewhere.
    return UrlOpener::current().hasHandler(QUrl(QStringLiteral("obsidian://open")));
}

QStringList vaults()
{
    const auto bytes = TextUtils::readFile(settingsPath(), TextUtils::kMetadataReadCap);
    if (!bytes)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return {};
    const QJsonValue table = doc.object().value(QStringLiteral("vaults"));
    if (!table.isObject())
        return {};
    QStringList paths;
    const QJsonObject entries = table.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry that is no object makes the whole table count as unusable, whereas an object
        // without a text path is merely left out.
        if (!it.value().isObject())
            return {};
        const QJsonValue path = it.value().toObject().value(QStringLiteral("path"));
        if (path.isString())
            paths << resolved(path.toString());
    }
    return paths;
}

QString encodedPath(const QString &path)
{
    QString out;
    // Whole code points are needed because half of a surrogate pair can neither be classified as a
    // letter nor turned into UTF-8.
    for (const char32_t c : path.toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            out += ch;
            continue;
        }
        // "/a b" becomes "%2Fa%20b", and "€", three bytes in UTF-8, becomes "%E2%82%AC". The cast
        // to uchar keeps bytes above 7F from turning negative where char is signed.
        for (const char byte : ch.toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString linkText(const QString &path)
{
    return QStringLiteral("obsidian://open?path=") + encodedPath(path);
}

Outcome open(const QString &file)
{
    if (!installed()) {
        FileReveal::open(file);
        return Outcome::openedFile;
    }
    const QString path = resolved(file);
    bool inVault = false;
    for (const QString &vault : vaults()) {
        // The added slash keeps a vault "/home/u/Notes" from claiming a file in "/home/u/Notes2".
        if (path.startsWith(vault + QLatin1Char('/'))) {
            inVault = true;
            break;
        }
    }
    if (!inVault)
        return Outcome::askToAddVault;
    // Strict mode rejects a malformed link instead of repairing it, and a rejected link ends in
    // the alert rather than in a wrong page.
    const QUrl url(linkText(path), QUrl::StrictMode);
    if (!url.isValid())
        return Outcome::askToAddVault;
    UrlOpener::current().open(url);
    return Outcome::openedInObsidian;
}

QString alertMessage()
{
    return QStringLiteral("Add your Corvalint Bar folder to Obsidian");
}

QString alertText(const QString &root)
{
    return QStringLiteral("Obsidian opens a page only from a vault it knows. Do this once: in Obsidian, choose Open "
                          "folder as vault, then pick ")
           + root + QStringLiteral(". After that, this button opens the page you are on.");
}

void openAppAndReveal(const QString &root)
{
    if (installed())
        UrlOpener::current().open(QUrl(QStringLiteral("obsidian://")));
    // This is the folder that alertText() tells the user to pick as a vault.
    FileReveal::showItems({root});
}

} // namespace Obsidian
