// The payload keys as settings of the framework's configuration centre, read when a session
// manager starts. Every peer must use the same values; a key that is absent gives the default.
#pragma once

#include "framework/IUnknown.h"

// 32 hexadecimal digits: the AES-128 key of security type 2.
inline constexpr const char* kSessionAesKeySetting = "session.security.aeskey";
// An integer from 0 to 4294967295: the XOR mask of security type 1.
inline constexpr const char* kSessionXorMaskSetting = "session.security.xormask";

// Applies both settings to the shared security instances. A framework without a configuration
// centre leaves the current keys; a malformed value is logged and the default used instead.
void ApplySessionSecuritySettings(IUnknown* pFramework);
