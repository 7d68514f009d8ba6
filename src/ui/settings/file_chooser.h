#pragma once
#include <QString>

#include <functional>
#include <optional>

// What the user is asked to pick: one existing file.
struct FileChoice
{
    QString title;
    QString startFolder;
    bool showHidden = false;  // lists dot files and dot folders too
};

// Asks the user for one file. The app hands in the desktop's dialog; without
// one nothing is asked.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // Returns at once; `done` runs on the main thread with the file picked,
    // or nothing when the user cancelled.
    virtual void choose(const FileChoice &choice, std::function<void(std::optional<QString>)> done) = 0;
};
