#pragma once
#include "app/item_finder.h"

#include <QStringList>

// The click audit over the windows shown now (ItemFinder::survey): each
// control that does not take its own press, and each layer or overlay that
// lets a press through to what lies beneath, one a line; none when all is
// well.
inline QStringList clickFaults()
{
    const ItemFinder::Survey found = ItemFinder::survey();
    QStringList faults;
    for (const ItemFinder::Control &control : found.controls)
        if (ItemFinder::isFault(control.verdict))
            faults << ItemFinder::verdictName(control.verdict) + " " + control.name;
    for (const ItemFinder::Overlay &layer : found.overlayList + found.layerList)
        if (!layer.leaks.isEmpty())
            faults << layer.name + ": " + layer.leaks.join("; ");
    return faults;
}
