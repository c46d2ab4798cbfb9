// The settings of the desktop-share viewer as the desktop-share panel gives them: the
// application's form of the viewer's settings record (VncViewConfig), converted by
// VncViewMPAdaptor.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QRectF>
#include <QtGlobal>

struct VNCViewConfigObj : ValueObject
{
    void* hWndParent = nullptr; // the view the viewer draws into, opaque to the bridge
    QRectF rcView; // origin and size in points
    bool bSendKeyboardEvent = false;
    bool bSendPointerEvent = false;
    bool bSendClipboard = false;
    bool bServerCutText = false;
    void* hWndViewer = nullptr;
    bool bEnableMouseAutoScroll = false;
    qint32 nZoomPercent = 0;
};
