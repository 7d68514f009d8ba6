#pragma once
#include <QString>

// One content idea of the daily ideas pass.
struct DailyIdea
{
    QString hook;
    QString angle;
    QString capture;  // id of the capture it came from
    bool operator==(const DailyIdea &) const = default;
};
