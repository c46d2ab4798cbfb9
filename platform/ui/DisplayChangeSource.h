// News of display reconfiguration: a screen added or removed, the primary screen changed, a
// screen's size or place changed. Each change reaches every callback twice, as its begin and then
// its end, the way the window server of the original desktop reports a reconfiguration; callers
// that count calls (the recorder restarts on every second one) rely on that pairing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::ui
{

enum class DisplayChangePhase
{
    Begin,
    End,
};

class IDisplayChangeSource
{
public:
    using Callback = std::function<void(DisplayChangePhase)>;
    virtual ~IDisplayChangeSource() = default;
    // Callbacks run on the main thread, in registration order. The id is never 0.
    virtual uint64_t AddCallback(Callback callback) = 0;
    // Unknown ids are ignored. A callback may remove itself or another while it runs.
    virtual void RemoveCallback(uint64_t id) = 0;
};

// The callback list both sources share: one change is Begin to every callback, then End to
// every callback.
class DisplayChangeCallbacks : public IDisplayChangeSource
{
public:
    uint64_t AddCallback(Callback callback) override;
    void RemoveCallback(uint64_t id) override;
    size_t CallbackCount() const { return m_callbacks.size(); }

protected:
    void ReportChange();

private:
    void ReportPhase(DisplayChangePhase phase);

    uint64_t m_lastId = 0;
    std::vector<std::pair<uint64_t, std::shared_ptr<Callback>>> m_callbacks;
};

// Qt's screen signals. Main thread, with the QGuiApplication in place; it must outlive nothing
// but its own callbacks.
std::unique_ptr<IDisplayChangeSource> CreateQtDisplayChangeSource();

// Changes when the test says so.
class FakeDisplayChangeSource final : public DisplayChangeCallbacks
{
public:
    void Change() { ReportChange(); }
};

} // namespace platform::ui
