// The pictures the meeting views show, by name, from the default picture store.
#pragma once

#include "platform/ui/PictureStore.h"

#include <QPixmap>
#include <QString>

inline QPixmap Picture(const QString& name)
{
    return platform::ui::PictureStore::Default().Picture(name);
}
