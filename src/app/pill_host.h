#pragma once
#include "app/app_types.h"
#include "ui/windows/pill_controller.h"

class AppModel;

// The pill as the app shows it: what the model's mode means for the pill's
// views, and the wiring between the model and the pill.
namespace PillHost {

// The mode as the pill's views read it.
PillContent contentOf(const PillMode &mode);
// The mode's textual description: its case name with the labelled payload
// values, e.g. `message(text: "Saved", isError: false)`. Equal modes give
// equal text, and any change of a payload value changes it.
QString describe(const PillMode &mode);

// The home page's entries, field and buttons over the model; the page
// follows the entries' sources while it is shown.
void connectHome(AppModel &model, PillController &pill);

// Connects the model and the pill both ways (its state into the pill's view,
// the pill's buttons, hover and key focus into the model) and shows the pill.
void show(AppModel &model, PillController &pill, PillDesktop desktop);

} // namespace PillHost
