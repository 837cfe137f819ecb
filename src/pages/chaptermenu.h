#pragma once

#include "catalog/catalog.h"
#include "widgets/screen.h"

namespace tuxelan {

class ButtonArray;
class PictureButton;

// A chapter menu (Frm01 .. Frm08): the common background, a column of list
// buttons from the chapter's table, Back and the music button. An entry opens a
// section page, or assigns its viewer's request fields and opens the viewer.
class ChapterMenu : public Screen {
    Q_OBJECT
public:
    ChapterMenu(ScreenContext &context, const catalog::ChapterMenu &table);

    void load() override;
    void activate() override;

    ButtonArray *buttons() const { return m_buttons; }
    PictureButton *backButton() const { return m_backButton; }
    PictureButton *musicButton() const { return m_musicButton; }

private:
    void onEntry(int index);
    // What screen readers call the entry.
    QString entryName(int index) const;

    const catalog::ChapterMenu &m_table;
    ButtonArray *m_buttons = nullptr;
    PictureButton *m_backButton = nullptr;
    PictureButton *m_musicButton = nullptr;
};

} // namespace tuxelan
