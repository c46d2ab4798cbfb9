// The callback list of the display-change sources and the one over Qt's screen signals.
#include "platform/ui/DisplayChangeSource.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <algorithm>

namespace platform::ui
{

uint64_t DisplayChangeCallbacks::AddCallback(Callback callback)
{
    m_callbacks.emplace_back(++m_lastId, std::make_shared<Callback>(std::move(callback)));
    return m_lastId;
}

void DisplayChangeCallbacks::RemoveCallback(uint64_t id)
{
    std::erase_if(m_callbacks, [id](const auto& entry) { return entry.first == id; });
}

void DisplayChangeCallbacks::ReportChange()
{
    ReportPhase(DisplayChangePhase::Begin);
    ReportPhase(DisplayChangePhase::End);
}

void DisplayChangeCallbacks::ReportPhase(DisplayChangePhase phase)
{
    // A callback may change the list: each one still registered when its turn comes is called.
    std::vector<uint64_t> ids;
    for (const auto& entry : m_callbacks)
        ids.push_back(entry.first);
    for (uint64_t id : ids)
    {
        auto it = std::find_if(m_callbacks.begin(), m_callbacks.end(),
                               [id](const auto& entry) { return entry.first == id; });
        if (it == m_callbacks.end())
            continue;
        // Held for the call, so removing itself does not free the callback under it.
        std::shared_ptr<Callback> callback = it->second;
        if (*callback)
            (*callback)(phase);
    }
}

namespace
{

class QtDisplayChangeSource final : public DisplayChangeCallbacks
{
public:
    QtDisplayChangeSource()
    {
        auto* app = qGuiApp;
        if (!app)
            return;
        QObject::connect(app, &QGuiApplication::screenAdded, &m_context,
                         [this](QScreen* screen)
                         {
                             Watch(screen);
                             ReportChange();
                         });
        QObject::connect(app, &QGuiApplication::screenRemoved, &m_context,
                         [this](QScreen*) { ReportChange(); });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, &m_context,
                         [this](QScreen*) { ReportChange(); });
        for (QScreen* screen : QGuiApplication::screens())
            Watch(screen);
    }

private:
    void Watch(QScreen* screen)
    {
        // The connection ends with the screen or with this source, whichever goes first.
        QObject::connect(screen, &QScreen::geometryChanged, &m_context,
                         [this](const QRect&) { ReportChange(); });
    }

    QObject m_context; // owns the connections: none outlives the source
};

} // namespace

std::unique_ptr<IDisplayChangeSource> CreateQtDisplayChangeSource()
{
    return std::make_unique<QtDisplayChangeSource>();
}

} // namespace platform::ui
