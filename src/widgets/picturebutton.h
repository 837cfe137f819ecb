#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace tuxelan {

class FileServices;

// A button that shows a picture instead of text: the picture centred on the
// button's face, a raised bevel that sinks while the button is held down.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget *parent = nullptr);

    // A picture that cannot be loaded leaves the face empty.
    bool loadPicture(const FileServices &files, const QString &path);
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // The picture's file, as last asked for (for tests and logs).
    const QString &picturePath() const { return m_picturePath; }

    void setFaceColor(const QColor &color);
    // Without a bevel the button shows only its picture.
    void setBevel(bool bevel);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QString m_picturePath;
    QColor m_face;
    bool m_bevel = true;
};

} // namespace tuxelan
