// Comparison and creation of 16-byte identifiers.
#pragma once

#include "wbase/WTypes.h"

// True when all 16 bytes are equal.
bool IsEqualGUID(const GUID& a, const GUID& b);

// Fills all 16 bytes from the system's random source. E_POINTER for null, E_FAIL when the
// source cannot be read (the id is then left as it was).
HRESULT FrameCreateGUID(GUID* id);
