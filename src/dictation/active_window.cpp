#include "dictation/active_window.h"

QString WindowInfo::appName() const
{
    if (!appClass.isEmpty())
        return appClass;
    if (!instance.isEmpty())
        return instance;
    return title;
}
