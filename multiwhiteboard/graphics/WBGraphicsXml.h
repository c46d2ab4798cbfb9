// The XML form of one graphics object: the attributes and children of an "Obj" element that the
// caller creates (insert and modify messages, document pages).
#pragma once

#include "multiwhiteboard/graphics/WBGraphics.h"

#include <tinyxml2.h>

namespace multiwhiteboard {

// Writes obj into element, choosing the form by m_obj_type after checking the object's class.
// Null on failure (attributes written before the failing check stay; callers discard the
// element). A null object or a code outside 1 to 13 leaves the element untouched and returns it.
tinyxml2::XMLElement* WriteWBGraphicsObj(const WBGraphicsObj* obj, tinyxml2::XMLElement* element);

// Reads element into obj, which must already be of the class and type code that the element's
// "Type" names (callers create it from that attribute). False for a missing required
// attribute or child, a "Type" other than the object's, or an object that fails validation;
// obj may then hold some of the new values and is discarded by the caller.
bool ReadWBGraphicsObj(const tinyxml2::XMLElement* element, WBGraphicsObj* obj);

} // namespace multiwhiteboard
