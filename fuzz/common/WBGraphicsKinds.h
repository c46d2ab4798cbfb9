// A whiteboard graphics record of a type code, as the fuzz targets and seeds make them: the kinds
// the core's factory makes, plus the base classes a hostile peer may name (point, line, plane).
// Null for a code that names neither.
#pragma once

#include "multiwhiteboard/graphics/WBGraphics.h"

#include <cstdint>
#include <memory>

namespace fuzzwb {

inline std::unique_ptr<multiwhiteboard::WBGraphicsObj> MakeGraphicsObj(int32_t type)
{
    namespace mw = multiwhiteboard;
    switch (type)
    {
    case mw::WBGT_POINT: return std::make_unique<mw::WBPointGraphics>();
    case mw::WBGT_LINE: return std::make_unique<mw::WBLineGraphics>();
    case mw::WBGT_PLANE: return std::make_unique<mw::WBPlaneGraphics>();
    default: return std::unique_ptr<mw::WBGraphicsObj>(mw::CreateWBGraphicsObj(type));
    }
}

} // namespace fuzzwb
