/*
 * Keeps the installed host and its owner in one process-wide slot: installing overwrites both,
 * removal empties the slot only for the matching owner, and lookup falls back to a host that
 * answers null and false.
 */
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

struct InstalledBoardHost
{
    const void* owner = nullptr;
    std::shared_ptr<BoardHost> host;
};

InstalledBoardHost& CurrentBoardHost()
{
    static InstalledBoardHost installed;
    return installed;
}

} // namespace

std::shared_ptr<BoardHost> MeetingBoardHost()
{
    // An owner that installs a null host gets the fallback too, so the result is never null.
    if (CurrentBoardHost().host)
        return CurrentBoardHost().host;
    static const std::shared_ptr<BoardHost> none = std::make_shared<NoBoardHost>();
    return none;
}

void InstallBoardHost(const void* owner, std::shared_ptr<BoardHost> host)
{
    CurrentBoardHost() = {owner, std::move(host)};
}

void RemoveBoardHost(const void* owner)
{
    // The owner pointer serves only as an identity and is never dereferenced.
    if (CurrentBoardHost().owner == owner)
        CurrentBoardHost() = {};
}

} // namespace meeting
