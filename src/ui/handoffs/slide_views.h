#pragma once
#include "library/capture_record.h"
#include "ui/handoffs/slides.h"

#include <QObject>
#include <QQuickImageProvider>
#include <QStringList>
#include <QUrl>

#include <optional>

// The strip of one slide set's exported images on the hand-off page: its
// texts, revealing the images and copying them all to a folder the user picks.
class SlideStripModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString captureID READ captureID WRITE setCaptureID NOTIFY changed)
    Q_PROPERTY(QString set READ setName WRITE setSetName NOTIFY changed)
    Q_PROPERTY(QStringList files READ files WRITE setFiles NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(int thumbHeight READ thumbHeight NOTIFY changed)
    Q_PROPERTY(int thumbWidth READ thumbWidth NOTIFY changed)
    Q_PROPERTY(bool exported READ exported NOTIFY changed)
    Q_PROPERTY(QString exportTitle READ exportTitle NOTIFY changed)
    Q_PROPERTY(QString exportMessage READ exportMessage NOTIFY changed)
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)
public:
    explicit SlideStripModel(QObject *parent = nullptr);
    ~SlideStripModel() override;

    void setRecord(const CaptureRecord &record);
    QString captureID() const { return record_ ? record_->id() : QString(); }
    void setCaptureID(const QString &id);
    SlideSet set() const { return set_; }
    QString setName() const { return SlideSets::raw(set_); }
    void setSetName(const QString &raw);
    QStringList files() const { return files_; }
    void setFiles(const QStringList &files);

    QString countText() const;     // "4 slides"
    QString caption() const;       // "1080×1350 PNG · drag a slide to a folder"
    int thumbHeight() const;       // 300 for a carousel, 340 for a TikTok set
    int thumbWidth() const;        // the same height at the set's aspect
    bool exported() const { return exported_; }
    QString exportTitle() const;   // "Export all" / "Exported"
    QString exportMessage() const; // "Choose where to save 4 slides"
    QUrl startFolder() const;      // the user's Downloads folder, when there is one

    // Selects every file of the strip in the file manager.
    Q_INVOKABLE void showInFolder() const;
    // Copies every file into `folder` as "<slugified title>-<file name>",
    // replacing what is there, on the library's writer; once they are
    // there, shows them, says "Exported" and raises exportedFiles.
    Q_INVOKABLE void exportAll(const QUrl &folder);
    Q_INVOKABLE void openFile(const QString &path) const;
    // Whether a thumbnail can show the file (it exists and is a picture).
    Q_INVOKABLE bool canLoad(const QString &path) const;
    // The file's URL, as drags hand it out.
    Q_INVOKABLE QString fileUrl(const QString &path) const;

signals:
    void changed();
    void exportedFiles(const QStringList &copies);

private:
    std::optional<CaptureRecord> record_;
    SlideSet set_ = SlideSet::carousel;
    QStringList files_;
    bool exported_ = false;
};

// The profile photo row of the slide settings: the stored photo, and storing
// or removing it from a dropped or chosen picture.
class ProfilePhotoModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY changed)
    Q_PROPERTY(QString photoPath READ photoPath CONSTANT)
    Q_PROPERTY(int generation READ generation NOTIFY changed)
    Q_PROPERTY(QString chooseTitle READ chooseTitle NOTIFY changed)
public:
    explicit ProfilePhotoModel(QObject *parent = nullptr);
    ~ProfilePhotoModel() override;

    // Whether a photo is stored, as of the last change raised: it flips with
    // generation, once the writer is done, not while the file is going.
    bool hasPhoto() const { return hasPhoto_; }
    QString photoPath() const;
    // Raised on every change, so views load the stored file anew.
    int generation() const { return generation_; }
    QString chooseTitle() const;  // "Choose photo…" / "Change…"

    // A drop of file locations: the first one is stored, on the library's
    // writer (changed is raised once it is). False (and nothing changed)
    // when there is none or it is no picture.
    Q_INVOKABLE bool drop(const QList<QUrl> &urls);
    Q_INVOKABLE bool choose(const QUrl &file);
    Q_INVOKABLE void remove();

signals:
    void changed();

private:
    int generation_ = 0;
    bool hasPhoto_ = false;
};

// "image://slidepreview/<fingerprint>": the sample slide (first of seven, a
// carousel) in the current look, at one fifth of its size (216 × 270).
// Drawn off the main thread (the look reads the settings, under their lock,
// and the profile photo).
class SlidePreviewProvider : public QQuickImageProvider
{
public:
    SlidePreviewProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    static Slide sample();
};
