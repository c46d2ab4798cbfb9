// The desktop's display changes as the meeting recorder hears of them: each begin and each end of
// a change of the platform's display-change source is one reconfiguration call.
#pragma once

#include "bridge/recording/DisplayReconfigurationSource.h"
#include "platform/ui/DisplayChangeSource.h"

class DisplaySourceLink final : public IDisplayReconfigurationSource
{
public:
    // Not owned; it outlives the link.
    explicit DisplaySourceLink(platform::ui::IDisplayChangeSource& source) : m_source(source) {}
    quint64 AddReconfigurationCallback(Callback callback) override
    {
        return m_source.AddCallback([callback = std::move(callback)](platform::ui::DisplayChangePhase) { callback(); });
    }
    void RemoveReconfigurationCallback(quint64 id) override { m_source.RemoveCallback(id); }

private:
    platform::ui::IDisplayChangeSource& m_source;
};
