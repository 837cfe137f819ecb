// The reference for bench_startup: the least a Qt program does to show the splash the
// way the course's first screen does, full screen with the picture in the middle of a
// grey window. Usage: minimalsplash PICTURE

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class Splash : public QWidget {
public:
    explicit Splash(QImage picture) : m_picture(std::move(picture)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        painter.drawImage((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2, m_picture);
    }

private:
    QImage m_picture;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    Splash splash(reader.read());
    splash.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    splash.setGeometry(QGuiApplication::primaryScreen()->geometry());
    splash.showFullScreen();
    return app.exec();
}
