/*
 * Holds the one CalendarSetup, created on first use with its functions unset.
 */
#include "ui/settings/calendar_setup.h"

CalendarSetup &CalendarSetup::shared()
{
    static CalendarSetup setup;
    return setup;
}
