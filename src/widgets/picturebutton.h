#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <memory>

namespace tuxelan {

class FileServices;
class PictureDecoding;

// A button that shows a picture instead of text: the picture centred on the
// button's face, a raised bevel that sinks while the button is held down.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);
    ~PictureButton() override;

    // A picture that cannot be loaded leaves the face empty. The file is read by its
    // drive's reader and decoded off this thread: the face shows it once it is there,
    // and picture() waits for it.
    void loadPicture(const FileServices &files, const QString &path);
    void setPicture(const QImage &picture);
    const QImage &picture() const;
    // The picture's file, as last asked for (for tests and logs).
    const QString &picturePath() const { return m_picturePath; }

    void setFaceColor(const QColor &color);
    // Without a bevel the button shows only its picture.
    void setBevel(bool bevel);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture as far as it is there: painting never waits for the disc.
    const QImage &shownPicture() const;

    mutable std::unique_ptr<PictureDecoding> m_decoding;
    mutable QImage m_picture;
    QString m_keptKey; // what the picture is kept by once decoded, if it is kept
    quint64 m_loads = 0;
    QString m_picturePath;
    QColor m_face;
    bool m_bevel = true;
};

} // namespace tuxelan
