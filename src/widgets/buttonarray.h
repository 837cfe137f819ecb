#pragma once

#include "widgets/picturebutton.h"

#include <QMap>
#include <QObject>

namespace tuxelan {

// Buttons of one kind on a screen, addressed by index like Command1(0),
// Command1(1), ...: one click handler and one mouse-move handler receive the
// index. Indexes need not be contiguous.
class ButtonArray : public QObject {
    Q_OBJECT
public:
    explicit ButtonArray(QString name, QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    // Creates button `index` as a child of `parent` at `geometry`.
    PictureButton *add(int index, QWidget *parent, const QRect &geometry);
    // The button at `index`, or nullptr.
    PictureButton *at(int index) const { return m_buttons.value(index); }
    PictureButton *operator[](int index) const { return at(index); }
    QList<int> indexes() const { return m_buttons.keys(); }
    int count() const { return int(m_buttons.size()); }
    // Sends a click with `index` as if the user pressed that button; an index
    // without a button is passed on too, like any other index the handler gets.
    void click(int index);

signals:
    void clicked(int index);
    void mouseMoved(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_name;
    QMap<int, PictureButton *> m_buttons;
};

} // namespace tuxelan
