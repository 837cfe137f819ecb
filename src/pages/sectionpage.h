#pragma once

#include "catalog/catalog.h"
#include "widgets/screen.h"

#include <QImage>

namespace tuxelan {

class ButtonArray;
class PictureBox;
class PictureButton;

// A section page (Frm0102 .. Frm0706): a background on the stage, item buttons
// showing thumbnails, Back and the music button, all from the page's table. An
// item button assigns its viewer's request fields and opens the viewer. On the
// preview pages a mouse movement over an item button flashes its preview in the
// box over the stage's bottom-left corner: shown, painted and hidden again within
// the one event, so that the box is hidden and empty whenever the handler returns.
class SectionPage : public Screen {
    Q_OBJECT
public:
    SectionPage(ScreenContext &context, const catalog::SectionPage &table);

    void load() override;
    void activate() override;

    ButtonArray *buttons() const { return m_buttons; }
    PictureButton *backButton() const { return m_backButton; }
    PictureButton *musicButton() const { return m_musicButton; }
    PictureBox *previewBox() const { return m_previewBox; }

    static constexpr QSize kPreviewSize{240, 180};

    // Called each time the preview box has painted a preview during a mouse
    // movement, with the preview's file; lets tests see what flashed.
    std::function<void(const QString &previewPath)> previewShown;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onItem(int index);
    void onItemMouseMove(int index);
    void ShowPreviewPicture(int index);
    void placePreview();

    const catalog::SectionPage &m_table;
    ButtonArray *m_buttons = nullptr;
    PictureButton *m_backButton = nullptr;
    PictureButton *m_musicButton = nullptr;
    PictureBox *m_previewBox = nullptr;
    QImage m_windowPicture;
};

// The sketch of Frm0505 that its window shows behind the stage: the page's
// nineteen thumbnail frames on a marbled ground, labelled 5-42 to 5-60.
QImage drawPageSketch(const catalog::SectionPage &table);

} // namespace tuxelan
