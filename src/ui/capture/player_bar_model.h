#pragma once
#include "library/capture_record.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Playback;

// The logic of the player bar under a transcript: whether the shared player
// holds this bar's capture and is ready, the position and length it shows,
// the scrubbing under the user's drag, and the buttons' actions. The QML view
// (PlayerBar.qml) only draws it. Main thread only.
class PlayerBarModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(bool readyHere READ readyHere NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY changed)
    Q_PROPERTY(double scrubberEnd READ scrubberEnd NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY changed)
    Q_PROPERTY(QString playGlyph READ playGlyph NOTIFY changed)
    Q_PROPERTY(QString playTooltip READ playTooltip NOTIFY changed)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY changed)
    Q_PROPERTY(QStringList speedLabels READ speedLabels CONSTANT)
    Q_PROPERTY(int speedIndex READ speedIndex NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)

public:
    explicit PlayerBarModel(QObject *parent = nullptr);
    void setPlayback(Playback *playback);  // tests; the shared player otherwise

    QString folder() const { return record_.folder; }
    void setFolder(const QString &folder);

    bool readyHere() const;
    bool playing() const;
    // The stream of this bar's capture is still opening.
    bool starting() const;
    double position() const;
    double length() const;
    double scrubberEnd() const;
    QString elapsedText() const;
    QString lengthText() const;
    QString playGlyph() const;
    QString playTooltip() const;
    QString speedLabel() const;
    QStringList speedLabels() const;
    int speedIndex() const;
    // Why this bar's capture could not play, when the player says so.
    QString failureText() const;
    std::optional<double> scrubbing() const { return scrubbing_; }

    // "1×" for exactly 1, otherwise the speed as "%g" and "×".
    static QString labelOf(float speed);

    Q_INVOKABLE void appeared();      // loads the capture
    Q_INVOKABLE void togglePlay();    // loads, then pauses or plays
    Q_INVOKABLE void skip(double seconds);
    Q_INVOKABLE void scrub(double seconds);  // the knob under the drag; the player is not moved
    Q_INVOKABLE void endScrub();             // the drag ended: the player moves there
    Q_INVOKABLE void chooseSpeed(int index);

signals:
    void folderChanged();
    void changed();

private:
    Playback &playback() const { return *playback_; }
    CaptureRecord record_;
    std::optional<double> scrubbing_;
    Playback *playback_ = nullptr;
};
