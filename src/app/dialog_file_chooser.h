#pragma once
#include "ui/settings/file_chooser.h"

// The file chooser of the app: Qt's own file dialog (never the desktop's
// portal, which cannot be told to list hidden files), opened without
// blocking.
class DialogFileChooser : public FileChooser
{
public:
    void choose(const FileChoice &choice, std::function<void(std::optional<QString>)> done) override;
};
