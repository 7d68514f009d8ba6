#pragma once
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class FileChooser;
class SettingsSaves;
class SetupChecks;
struct FileChoice;

// The first-run setup's own logic: the step it shows, the agent step's first
// appearance and the chosen program, and finishing. The window and the pages
// are QML; the app answers finished() by closing the window and opening the
// Library on Today.
class OnboardingModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool sessionsEnabled READ sessionsEnabled WRITE setSessionsEnabled NOTIFY sessionsEnabledChanged)
    Q_PROPERTY(QUrl claudeFolder READ claudeFolder CONSTANT)
    // "Couldn't save: <why>" while a choice made in the set-up could not be written.
    Q_PROPERTY(QString saveFailure READ saveFailure NOTIFY saveFailureChanged)
public:
    static constexpr int lastStep = 3;
    // What the app does once "onboarded" is stored (closes the window, shows Today).
    static inline std::function<void()> onFinish;
    // The dialog that picks the claude program; the app hands in its own.
    static inline FileChooser *chooser = nullptr;

    explicit OnboardingModel(QObject *parent = nullptr);
    explicit OnboardingModel(SetupChecks &checks, QObject *parent = nullptr);

    int step() const { return step_; }
    Q_INVOKABLE void back();
    // "Continue" moves on; on the last step it finishes.
    Q_INVOKABLE void next();

    bool sessionsEnabled() const;
    void setSessionsEnabled(bool on);

    // The agent step came on screen: turns the chat import on when nobody
    // chose yet, and tests the found program once.
    Q_INVOKABLE void agentStepShown();
    // "Choose…": asks the chooser for the program (claudeChoice()) and takes
    // what the user picks as chooseClaude() does.
    Q_INVOKABLE void pickClaude();
    // The program picked in the file dialog: remembered, shown, tested.
    Q_INVOKABLE void chooseClaude(const QUrl &file);
    // What the chooser is asked: start in claudeFolder(), hidden folders
    // listed (the program often lives in one).
    static FileChoice claudeChoice();
    // Where the dialog starts: ~/.local/bin, else ~/.claude/local, where the
    // program is usually installed, else the home folder.
    static QUrl claudeFolder();
    QString saveFailure() const;

signals:
    void saveFailureChanged();
    void stepChanged();
    void sessionsEnabledChanged();
    void finished();

private:
    SetupChecks &checks_;
    SettingsSaves *saves_;
    int step_ = 1;
};
