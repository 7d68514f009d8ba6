#pragma once
#include "library/capture_record.h"
#include "library/engine.h"

#include <QObject>
#include <QVariantList>

#include <optional>

class ContextLibrary;

// The engine chooser after a capture was saved: the header's texts, and the
// hand-off engines offered (the first five of the library's, never one
// suggested "live"), followed by "Keep it in your Library".
namespace ChooserPage {

constexpr int maxEngines = 5;

// "Note saved", "Screenshot saved", …; "Note saved" without a record.
QString savedTitle(const std::optional<CaptureRecord> &record);
// The capture's title and its length in whole minutes (at least 1), the
// non-empty ones joined by " · "; empty without a record.
QString subtitle(const std::optional<CaptureRecord> &record);
QList<Engine> offered(const ContextLibrary &library);

} // namespace ChooserPage

// The chooser's engines for QML: they follow the library. (The header's
// texts come with the pill's band.) Its rows' buttons go through the pill's
// model. Main thread only.
class ChooserModel : public QObject
{
    Q_OBJECT
    // [{id, symbol, title, detail}], the engines offered
    Q_PROPERTY(QVariantList engines READ engines NOTIFY changed)
public:
    explicit ChooserModel(QObject *parent = nullptr);

    QVariantList engines() const;

signals:
    void changed();
};
