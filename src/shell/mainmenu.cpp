#include "shell/mainmenu.h"

#include "core/descrambler.h"
#include "core/fileservices.h"
#include "course/backgroundmusic.h"
#include "media/mmcontrol.h"
#include "pages/pagefactory.h"
#include "shell/exitscreen.h"
#include "viewers/workingfilewrites.h"
#include "widgets/buttonarray.h"
#include "widgets/picturebox.h"
#include "widgets/systemcolors.h"

namespace tuxelan {

namespace {

struct ChapterRow {
    QString markerTail;
    QString exitPictureTail;
};

const QString kFirstDiscMarker = QStringLiteral(":\\temp\\disk1\\map\\dx5\\01-1.bmw");
const QString kSecondDiscMarker = QStringLiteral(":\\temp\\Disk6\\map\\1-01.song");
const QString kFirstDiscMissing = QStringLiteral(":\\temp\\map\\exita.jpg");
const QString kSecondDiscMissing = QStringLiteral(":\\temp\\map\\exitb.jpg");

// Chapter n is the button with index n - 1; chapters 1 to 5 are on the first disc.
const ChapterRow kChapters[8] = {
    {kFirstDiscMarker, kFirstDiscMissing},   {kFirstDiscMarker, kFirstDiscMissing},
    {kFirstDiscMarker, kFirstDiscMissing},   {kFirstDiscMarker, kFirstDiscMissing},
    {kFirstDiscMarker, kFirstDiscMissing},   {kSecondDiscMarker, kSecondDiscMissing},
    {kSecondDiscMarker, kSecondDiscMissing}, {kSecondDiscMarker, kSecondDiscMissing},
};

constexpr int kExitButton = 8;
const QString kClosingPictureTail = QStringLiteral(":\\temp\\map\\end.song");
const QString kClosingWorkingFile = QStringLiteral("c:\\end.bmp");
const QString kPictureWorkingFile = QStringLiteral("c:\\01.bmp");

} // namespace

MainMenu::MainMenu(ScreenContext &context) : Screen(context, QStringLiteral("FrmMain"))
{
    setAccessibleName(QStringLiteral("Main menu"));
}

MainMenu::~MainMenu() = default;

const QStringList &MainMenu::workingFiles()
{
    static const QStringList files{QStringLiteral("c:\\01.jpg"), QStringLiteral("c:\\02.jpg"),
                                   QStringLiteral("c:\\03.jpg"), QStringLiteral("c:\\04.jpg")};
    return files;
}

void MainMenu::load()
{
    setWindowColor(QColor(128, 128, 128));
    PictureBox *picture1 = createStage(true);
    picture1->loadPicture(context().files, discPath(QStringLiteral(":\\temp\\map\\song.jpg")));

    m_buttons = createButtons(QStringLiteral("Command1"));
    for (int i = 0; i <= kExitButton; ++i) {
        const QRect place = i < kExitButton ? QRect(233, 48 + 56 * i, 333, 33) : QRect(370, 504, 61, 33);
        PictureButton *button = m_buttons->add(i, picture1, place);
        button->setFaceColor(systemMenuColor());
        button->loadPicture(context().files,
                            discPath(QStringLiteral(":\\temp\\menu\\main\\%1up.jpg").arg(i + 1)));
        button->setCursor(penCursor());
        button->setAccessibleName(i < kExitButton ? QStringLiteral("Chapter %1").arg(i + 1) : QStringLiteral("Exit"));
    }
    connect(m_buttons, &ButtonArray::clicked, this, &MainMenu::onButton);

    m_musicButtons = createButtons(QStringLiteral("Command2"));
    PictureButton *musicButton = m_musicButtons->add(0, picture1, QRect(744, 552, 25, 25));
    connect(m_musicButtons, &ButtonArray::clicked, this, [this](int index) {
        if (index == 0)
            context().music.toggle(*m_musicButtons->at(0));
    });
    musicButton->setAccessibleName(QStringLiteral("Music"));

    m_musicDevice = createDevice(QStringLiteral("MMControl1"));
    m_musicDevice->setVisible(false);
    // The music plays on this screen's device: it ends when the main menu is unloaded.
    context().music.setDevice(m_musicDevice);
    context().music.start();
}

void MainMenu::activate()
{
    context().music.redrawButton(*m_musicButtons->at(0));
}

void MainMenu::onButton(int index)
{
    // On its way out: the exit screen follows once its picture is written.
    if (m_closing)
        return;
    if (index >= 0 && index < kExitButton)
        openChapter(index);
    else if (index == kExitButton)
        runExitSequence();
}

void MainMenu::openChapter(int index)
{
    const ChapterRow &row = kChapters[index];
    if (context().files.exists(discPath(row.markerTail)) == Presence::Present) {
        if (auto menu = createChapterMenu(context(), index + 1))
            showModal(std::move(menu));
        return;
    }
    // The disc in the drive does not hold this chapter: show why, then end. The
    // music plays on under the exit screen; the working files stay.
    context().request.PicturePath = discPath(row.exitPictureTail);
    showModal(std::make_unique<ExitScreen>(context()), [this] { unload(); });
}

void MainMenu::runExitSequence()
{
    m_musicDevice->close(TailPolicy::Cut);
    // The closing picture is read and descrambled off this thread; the exit screen shows
    // it once it is written (or shows what c:\end.bmp holds when it could not be).
    m_closing = std::make_unique<WorkingFileWrites>(this, context().files, context().descrambler);
    m_closing->write(discPath(kClosingPictureTail), {kClosingWorkingFile});
    m_closing->whenWritten([this] { showExitScreen(); });
}

void MainMenu::showExitScreen()
{
    context().request.PicturePath = kClosingWorkingFile;
    showModal(std::make_unique<ExitScreen>(context()), [this] {
        for (const QString &file : workingFiles())
            deleteIfPresent(file);
        // Unloading the main menu takes the music device with it; the window is
        // gone before the last working file, as on the system the course came from.
        ScreenContext &shared = context();
        unload();
        if (shared.files.exists(kPictureWorkingFile) == Presence::Present)
            shared.files.remove(kPictureWorkingFile);
    });
}

void MainMenu::deleteIfPresent(const QString &path)
{
    if (context().files.exists(path) == Presence::Present)
        context().files.remove(path);
}

} // namespace tuxelan
