#include "app/app_model.h"

// Recording control lands with the capture session; until then the entry
// points say so in the pill.

void AppModel::toggleCapture()
{
    showError(QStringLiteral("Recording isn't available yet."));
}

void AppModel::toggleNote()
{
    showError(QStringLiteral("Recording isn't available yet."));
}

void AppModel::captureScreenshot()
{
    showError(QStringLiteral("Screenshots aren't available yet."));
}

void AppModel::stopCapture(std::function<void()> done)
{
    if (done)
        done();
}

void AppModel::openAsk()
{
    setMode(PillMode::ask());
}
