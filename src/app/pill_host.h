#pragma once
#include "app/app_types.h"
#include "ui/windows/pill_controller.h"

class AppModel;

// The pill as the app shows it: the wiring between the model and the pill.
namespace PillHost {

// The home page's entries, field and buttons over the model; the page
// follows the entries' sources while it is shown.
void connectHome(AppModel &model, PillController &pill);

// Connects the model and the pill both ways (its state into the pill's view,
// the pill's buttons, hover and key focus into the model) and shows the pill.
void show(AppModel &model, PillController &pill, PillDesktop desktop);

} // namespace PillHost
