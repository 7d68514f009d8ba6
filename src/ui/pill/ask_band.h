#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "ui/pill/pill_view_model.h"

// The pill's Ask band as a model: the question field edits the app's Ask
// draft, a chip names the capture the question is about, and the voice
// button, placeholder and key hint follow voice asking. Main thread only.
class AskBandModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PillViewModel *pill READ pill WRITE setPill NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool hasScope READ hasScope NOTIFY changed)
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY changed)
    Q_PROPERTY(QString scopeHelp READ scopeHelp NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString voiceSymbol READ voiceSymbol NOTIFY changed)
    Q_PROPERTY(bool voiceTinted READ voiceTinted NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    explicit AskBandModel(QObject *parent = nullptr);

    // Voice asking as the band uses it; by default the app's one.
    struct Voice
    {
        std::function<bool()> listening;
        std::function<bool()> finishing;
        std::function<void()> start;
        std::function<void()> stop;
        std::function<void()> finishAndSend;
    };
    // Tests: another voice; call voiceChanged() when its flags change.
    void setVoice(Voice voice);
    void voiceChanged() { emit changed(); }

    // The band's texts for the state of voice asking and the scope.
    static QString placeholderFor(bool listening, bool hasScope);
    static QString hintFor(bool listening, bool finishing);
    static QString voiceSymbolFor(bool listening);

    PillViewModel *pill() const { return pill_; }
    void setPill(PillViewModel *pill);
    QString draft() const;
    void setDraft(const QString &text);
    bool hasScope() const;
    QString scopeTitle() const;
    QString scopeHelp() const;
    QString placeholder() const;
    QString voiceSymbol() const;
    bool voiceTinted() const;
    QString hint() const;

    // Return in the field.
    Q_INVOKABLE void submit();
    // Escape in the field.
    Q_INVOKABLE void close();
    // Any key going down in the field: stops voice asking without sending
    // (the key itself still reaches the field).
    Q_INVOKABLE void keyDown();
    // The voice button: listen, or finish and send while listening.
    Q_INVOKABLE void toggleVoice();

signals:
    void changed();

private:
    QPointer<PillViewModel> pill_;
    Voice voice_;
};
