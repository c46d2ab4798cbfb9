// The whiteboard module: its class table (the whiteboard, the graphics helper and the remote
// document conversion) and the table getter the program hands to the framework.
#pragma once

#include "framework/FrameModule.h"
// The whiteboard interface identifier, for those that query the component.
#include "multiwhiteboard/IWMultiWhiteBoard.h"

namespace multiwhiteboard {

// {DEEB95A4-4E68-4968-9CFE-90C3FCE6FAF4}
inline constexpr CLSID CLSID_MultiWhiteBoard = {
    0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xF4}};
// {DEEB95A4-4E68-4968-9CFE-90C0F1E2F3E4}
inline constexpr CLSID CLSID_MultiWBGraphicsHelper = {
    0xDEEB95A4, 0x4E68, 0x4968, {0x9C, 0xFE, 0x90, 0xC0, 0xF1, 0xE2, 0xF3, 0xE4}};
// {DE2395A4-4268-4968-9CFE-90C3FCE6FAE5}
inline constexpr CLSID CLSID_RemoteFileConvert = {
    0xDE2395A4, 0x4268, 0x4968, {0x9C, 0xFE, 0x90, 0xC3, 0xFC, 0xE6, 0xFA, 0xE5}};

} // namespace multiwhiteboard

// E_POINTER for a null table, E_FAIL unless its cbSize is 40, else fills it and answers S_OK.
HRESULT MultiWhiteBoard_GetFuncTable(FrameModuleFuncTable* table);
