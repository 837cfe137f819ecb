/*
 * Makes picture buttons and turns their signals and events into signals of the array that carry
 * the index. Each button's parent widget owns it; its map entry goes when the button is destroyed.
 */
#include "widgets/buttonarray.h"

#include "core/stage.h"

#include <QEvent>

namespace tuxelan {

ButtonArray::ButtonArray(QString name, QObject *parent) : QObject(parent), m_name(std::move(name)) {}

PictureButton *ButtonArray::add(int index, QWidget *parent, const QRect &geometry)
{
    auto *button = new PictureButton(parent);
    button->setObjectName(QStringLiteral("%1(%2)").arg(m_name).arg(index));
    button->setGeometry(Stage::toWindow(geometry));
    // Without tracking, moves would arrive only while a mouse button is held down.
    button->setMouseTracking(true);
    button->installEventFilter(this);
    connect(button, &QAbstractButton::clicked, this, [this, index] { emit clicked(index); });
    connect(button, &QObject::destroyed, this, [this, index] { m_buttons.remove(index); });
    m_buttons.insert(index, button);
    return button;
}

void ButtonArray::click(int index)
{
    emit clicked(index);
}

bool ButtonArray::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
            if (it.value() == watched) {
                emit mouseMoved(it.key());
                break;
            }
        }
    }
    // The base class returns false, so the button still gets the move itself.
    return QObject::eventFilter(watched, event);
}

} // namespace tuxelan
