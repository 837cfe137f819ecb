/*
 * Wires the course's objects together in the order the members are declared, as later ones are
 * built from earlier ones.
 */
#include "shell/coursegraph.h"

#include "media/mediaplayer.h"
#include "widgets/appwindow.h"
#include "widgets/messagebox.h"

namespace tuxelan {

// `media` must not be null, as the context takes a reference to what it points to.
CourseGraph::CourseGraph(DriveMap drives, std::unique_ptr<MediaBackend> media, ScrambleKey key, Twips twips)
    : m_drives(std::move(drives)),
      m_media(std::move(media)),
      m_files(m_drives),
      m_descrambler(m_files, key),
      m_music(m_state, m_files),
      m_context{m_state, m_request, m_files, m_descrambler, *m_media, m_music, twips, {}},
      m_window(std::make_unique<AppWindow>())
{
    m_context.informationBox = [this](const QString &text) { showInformationBox(m_window.get(), text); };
}

CourseGraph::~CourseGraph()
{
    m_window.reset();
}

} // namespace tuxelan
