// Precompiled once and shared by every test executable: the
// view set with the Qt Test headers (the QtTest module header also brings
// all of Qt Core, and the Gui and Widgets test helpers).
#include "gui.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
