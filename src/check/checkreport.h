#pragma once

#include "check/disccheck.h"

#include <QByteArray>
#include <QString>

namespace tuxelan::CheckReport {

// The disc check's report for a person: the disc, its chapters and key, then each
// group of files with what is wrong with which, and last the verdict.
QString text(const DiscCheck::Result &result);

// The same as one JSON document.
QByteArray json(const DiscCheck::Result &result);

} // namespace tuxelan::CheckReport
