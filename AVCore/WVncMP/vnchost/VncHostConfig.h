// The desktop-share host's settings record: filled by the application's host adaptor, handed to
// the host component through IVncHostMP::StartHost and SetConfig.
#pragma once

#include <cstdint>

struct VncHostConfig
{
    // 0 the whole screen; 1 a process (dwSharedProcessID); 2 a window (hSharedWnd); 3 a rectangle
    // of the screen (rcShare); 4 external media given through InputVideoData and InputAudioData.
    int32_t nShareMode = 0;
    // left, top, right, bottom; kept with left and right on a multiple of 16 and top and bottom
    // on a multiple of 8 (RoundShareRect).
    int32_t rcShare[4] = {0, 0, 0, 0};
    uint32_t dwSharedProcessID = 0;
    void* hSharedWnd = nullptr;
    // Remote input is off until the owner turns it on: every participant holds the share's check
    // code and the host cannot tell viewers apart, so nothing else grants control.
    uint8_t bAcceptKeyboardEvent = 0;
    uint8_t bAcceptPointerEvent = 0;
    uint8_t bAcceptClipboard = 1;
    uint8_t bSendClipboard = 0;
    uint8_t bDisableLocalInputs = 0;
    uint8_t bRemoveWallpaper = 0;
    uint8_t bRemovePattern = 0;
    uint8_t bDisableEffects = 0;
    uint8_t bUseCaptureBlt = 1;
    uint8_t bUseCopyRect = 1;
    uint8_t bPollConsoleWindows = 1;
    uint8_t bSupportsLocalCursor = 1;
    uint8_t bSupportsDesktopResize = 1;
    uint8_t bUseMirrorDriver = 0;
    uint8_t bShareSound = 1;
    // 1 selects the video table of the parameter calculator, anything else the document table.
    int32_t nQualityBias = 0;
    void* pfnReserved = nullptr;
};
