#include "dictation/bar_dictation.h"

#include "library/settings.h"

#include <QHash>

BarDictation &BarDictation::shared()
{
    static BarDictation *instance = new BarDictation;
    return *instance;
}

void BarDictation::setPillHome(bool home)
{
    if (pillHome_ == home)
        return;
    const bool before = showsHUD();
    pillHome_ = home;
    if (showsHUD() != before)
        emit changed();
}

QString BarDictation::triggerNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("Control_R"), QStringLiteral("Right Ctrl")},
        {QStringLiteral("Control_L"), QStringLiteral("Left Ctrl")},
        {QStringLiteral("Alt_R"), QStringLiteral("Right Alt")},
        {QStringLiteral("Alt_L"), QStringLiteral("Left Alt")},
        {QStringLiteral("ISO_Level3_Shift"), QStringLiteral("AltGr")},
        {QStringLiteral("Super_R"), QStringLiteral("Right Super")},
        {QStringLiteral("Super_L"), QStringLiteral("Left Super")},
        {QStringLiteral("Shift_R"), QStringLiteral("Right Shift")},
        {QStringLiteral("Shift_L"), QStringLiteral("Left Shift")},
        {QStringLiteral("Menu"), QStringLiteral("Menu")},
    };
    QString key = Settings::shared().string(QStringLiteral("dictationHoldKey")).trimmed();
    if (key.isEmpty())
        key = QStringLiteral("Control_R");
    QString name = names.value(key, QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')));
    if (Settings::shared().flag(QStringLiteral("dictationMiddleButton")))
        name += QStringLiteral(" or middle mouse");
    return name;
}
