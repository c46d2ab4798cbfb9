// The input chain under test: a fake view of 100 x 100 points showing a 100 x 100 desktop (so
// a view point (x, y) is the pixel (x, 100 - y)), whose key and pointer callbacks record what
// reaches them; the filter with the default profile on a clock stepped by hand.
#pragma once

#include "FakeVncView.h"
#include "viewerinput/EventFilter.h"
#include "viewerinput/RFBConnection.h"
#include "viewerprefs/PrefController.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace inputtest {

using vncview::view::ViewEvent;
using vncview::view::ViewPoint;

// One event at a callback: a key (keysym, down) or a pointer event (x, y, mask).
struct Sent
{
    char kind;
    uint32_t a;
    int32_t b;
    int32_t c;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    if (s.kind == 'K')
        return os << "key " << std::hex << s.a << std::dec << (s.b ? " down" : " up");
    return os << "pointer (" << s.a << ", " << s.b << ") mask " << s.c;
}

inline Sent Key(uint32_t keysym, bool down) { return {'K', keysym, down, 0}; }
inline Sent Pointer(uint32_t x, int32_t y, int32_t mask) { return {'P', x, y, mask}; }

inline std::vector<Sent>& Recorded()
{
    static std::vector<Sent> sent;
    return sent;
}

inline void RecordKey(uint32_t key, bool down) { Recorded().push_back(Key(key, down)); }
inline void RecordPointer(int32_t x, int32_t y, int32_t mask) { Recorded().push_back(Pointer(static_cast<uint32_t>(x), y, mask)); }

inline viewerprefs::Profile DefaultProfile()
{
    return viewerprefs::Profile(platform::PlistValue(viewerprefs::PrefController::DefaultProfileDictionary()),
                                "Default", 0.5);
}

inline ViewEvent At(double x, double y, double t = 0)
{
    ViewEvent e;
    e.location = {x, y};
    e.timestamp = t;
    return e;
}

inline ViewEvent Flags(uint32_t flags, double t = 0)
{
    ViewEvent e;
    e.modifierFlags = flags;
    e.timestamp = t;
    return e;
}

inline ViewEvent Chars(std::u16string chars, std::u16string plain, uint32_t flags = 0, double t = 0)
{
    ViewEvent e;
    e.characters = std::move(chars);
    e.charactersIgnoringModifiers = std::move(plain);
    e.modifierFlags = flags;
    e.timestamp = t;
    return e;
}

class InputRig
{
public:
    explicit InputRig(viewerprefs::KeyEquivalentManager* keys = nullptr)
        : view(std::make_shared<vncviewtest::FakeVncView>(100, 100))
    {
        Recorded().clear();
        vncview::input::EventFilter::ResetMoveCounter();
        view->SetCallbacks(&RecordKey, &RecordPointer);
        view->SetVideoFormat(100, 100, 32);
        view->SetImageRect(tagRECT{0, 0, 100, 100});
        auto owned = std::make_unique<vncview::input::EventFilter>(timers, DefaultProfile(), keys);
        filter = owned.get();
        filter->SetView(view.get());
        view->SetEventFilter(std::move(owned));
    }

    vncview::input::RFBConnection& connection() { return filter->Connection(); }
    std::vector<Sent> Take()
    {
        std::vector<Sent> out;
        out.swap(Recorded());
        return out;
    }

    vncview::input::ManualInputTimers timers;
    std::shared_ptr<vncviewtest::FakeVncView> view;
    vncview::input::EventFilter* filter = nullptr;
};

} // namespace inputtest
