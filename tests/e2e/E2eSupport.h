// What the end-to-end tests share: their settings from the environment, a client's private
// home, and pictures of what the clients show.
#pragma once

#include "PictureContent.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <optional>

namespace kes_test {
class TempDir;
}

namespace e2etest {

class LineProcess;

QString Env(const char* name);

// How many requests of that command the room server ("confserver room --puppet-control") has
// handled; -1 when it does not answer.
int Heard(LineProcess& server, int command);

// The environment of a client with a home, data, configuration, cache and runtime folder of its
// own inside `home` (the runtime folder made, private to the user), so that its data folder,
// secret store and single-instance socket are its own. Empty when the runtime folder cannot be
// made.
std::optional<QProcessEnvironment> ClientEnvironment(const kes_test::TempDir& home);

// Where a test keeps a picture of that name ("<KES_UI_OUTPUT_DIR>/<name>.png"), the folder made.
QString UiOutputFile(const QString& name);

// The whole test display as ffmpeg's X11 grabber sees it, without the pointer, kept in `file`
// (PNG); a null picture when the grab fails.
QImage GrabDisplay(const QString& file);

// The part of the display in `area` once it has been painted: two grabs in a row agree (the
// grabs are kept under `name`); a null picture when they never do within a minute.
QImage SettledPicture(const QRect& area, const QString& name);

// Where the largest window of the client program ("kestrune") that is on screen lies on the
// display; none when it shows no window.
std::optional<QRect> LargestClientWindow();

} // namespace e2etest
