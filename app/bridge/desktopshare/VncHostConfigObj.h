// The settings of a desktop share as the desktop-share panel gives them: the application's form
// of the host's configuration record (VncHostConfig), converted by VncHostAdaptor.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QRectF>
#include <QtGlobal>

struct VncHostConfigObj : ValueObject
{
    qint32 nShareMode = 0;
    QRectF rcShare; // origin and size in points
    qint64 dwSharedProcessID = 0;
    void* hSharedWnd = nullptr; // the shared window, opaque to the bridge
    bool bAcceptKeyboardEvent = false;
    bool bAcceptPointerEvent = false;
    bool bAcceptClipboard = false;
    bool bSendClipboard = false;
    bool bDisableLocalInputs = false;
    bool bRemoveWallpaper = false;
    bool bRemovePattern = false;
    bool bDisableEffects = false;
    bool bUseCaptureBlt = false;
    bool bUseCopyRect = false;
    bool bPollConsoleWindows = false;
    bool bSupportsLocalCursor = false;
    bool bSupportsDesktopResize = false;
    bool bUseMirrorDriver = false;
    qint32 nQualityBias = 0;
};
