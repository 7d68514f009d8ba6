/*
 * Shows a file dialog for picking one existing file and passes the result to a callback. choose()
 * returns as soon as the dialog is open, so done runs later, and the dialog deletes itself on
 * closing.
 */
#include "app/dialog_file_chooser.h"

#include <QFileDialog>

void DialogFileChooser::choose(const FileChoice &choice, std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(nullptr, choice.title, choice.startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Added to the current filter, as setting Hidden alone would drop the flags that list files
    // and folders.
    if (choice.showHidden)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    // Exactly one answer: the file on accepting, nothing on cancelling.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}
