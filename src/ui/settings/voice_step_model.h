#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ContextLibrary;

// The onboarding's writing-voice step: a name and pasted samples saved as a
// voice of the library, and the choice among the voices there. The chosen
// voice is kept by the app, which hands in how to read and set it.
class VoiceStepModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString samples READ samples WRITE setSamples NOTIFY changed)
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QStringList voiceIDs READ voiceIDs NOTIFY changed)
    Q_PROPERTY(QStringList voiceNames READ voiceNames NOTIFY changed)
    Q_PROPERTY(int chosenIndex READ chosenIndex NOTIFY changed)
public:
    static constexpr int minimumSampleLength = 40;

    // How the app reads and sets the chosen voice ("selectedVoiceID").
    static inline std::function<std::optional<QString>()> selectedID;
    static inline std::function<void(const QString &id)> select;

    explicit VoiceStepModel(QObject *parent = nullptr);
    VoiceStepModel(ContextLibrary &library, QObject *parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString &name);
    QString samples() const { return samples_; }
    void setSamples(const QString &samples);
    // The name and samples shown are the ones saved last.
    bool saved() const { return saved_; }
    // The samples, trimmed, hold at least 40 characters as a person counts them.
    bool canSave() const;
    QStringList voiceIDs() const;
    QStringList voiceNames() const;
    // The chosen voice's place in the list: the saved choice, else the
    // first voice; -1 when there is none.
    int chosenIndex() const;

    Q_INVOKABLE void choose(int index);
    // Saves the samples under the name on the library's writer; once the
    // file is there the voice is chosen and the step shows it saved. A
    // failed save changes nothing.
    Q_INVOKABLE void save();
    // On leaving a field or the step: saves samples that can be saved and
    // differ from what was last saved here; false when samples are left
    // that cannot be saved (too short).
    Q_INVOKABLE bool commit();

signals:
    void changed();

private:
    ContextLibrary &library_;
    QString name_ = QStringLiteral("My voice");
    QString samples_;
    bool saved_ = false;
    QString savedName_;     // as last saved here
    QString savedSamples_;
};
