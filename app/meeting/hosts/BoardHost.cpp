#include "meeting/hosts/BoardHost.h"

namespace meeting
{

namespace
{

class NoBoardHost final : public BoardHost
{
public:
    QWidget* window() override { return nullptr; }
    bool isMainframeFullScreen() override { return false; }
    std::shared_ptr<RoomWndStateObj> MainframeWndState() override { return nullptr; }
    MeetingDataPanel* viewCtrl_MeetingDataArea() override { return nullptr; }
    MeetingChatPanel* viewCtrl_Chat() override { return nullptr; }
    MeetingStatusPanel* viewCtrl_StatusBar() override { return nullptr; }
};

struct Installed
{
    const void* owner = nullptr;
    std::shared_ptr<BoardHost> host;
};

Installed& Current()
{
    static Installed installed;
    return installed;
}

} // namespace

std::shared_ptr<BoardHost> MeetingBoardHost()
{
    if (Current().host)
        return Current().host;
    static const std::shared_ptr<BoardHost> none = std::make_shared<NoBoardHost>();
    return none;
}

void InstallBoardHost(const void* owner, std::shared_ptr<BoardHost> host)
{
    Current() = {owner, std::move(host)};
}

void RemoveBoardHost(const void* owner)
{
    if (Current().owner == owner)
        Current() = {};
}

} // namespace meeting
