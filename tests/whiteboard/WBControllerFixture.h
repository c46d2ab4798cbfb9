// What the whiteboard controller's tests share: the Qt hand-over to the main thread, a core
// without a server behind the notify adaptor, a local user the test sets, the data area's three
// closures recorded (an added item is shown in a host, as the data area shows it) and board
// states built as the core delivers them.
#pragma once

#include "PaletteFixture.h"
#include "WBCoreFake.h"

#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "multiwhiteboard/container/WBData.h"
#include "whiteboard/controller/MutiWBCtrl.h"

#include <QVBoxLayout>

namespace wbtest {

using namespace whiteboard;
namespace mw = multiwhiteboard;

class ControllerTest : public palettetest::PaletteTest
{
protected:
    void SetUp() override
    {
        PaletteTest::SetUp();
        dispatcher = InstallQtMainThreadDispatcher();
        MultiWBOperateAdaptor::SetComponentSource([this](mw::IMultiWhiteBoardNotify* notify) {
            core.notify = notify;
            return &core;
        });
        localUser->dwUserID = 7;
        MutiWBCtrl::MeetingLinks links;
        links.getLocalUser = [this](const std::shared_ptr<RoomUserInfoObj>& user) {
            user->dwUserID = localUser->dwUserID;
            user->bDataState = localUser->bDataState;
            user->bWBMarkState = localUser->bWBMarkState;
            user->bUserRight = localUser->bUserRight;
            return true;
        };
        links.whiteboardTabShown = [this] { return tabShown; };
        links.meetingWindow = [] { return nullptr; };
        host = std::make_unique<QWidget>();
        host->resize(900, 700);
        ctrl = std::make_unique<MutiWBCtrl>(links);
        ctrl->setAddWBBlock([this](const std::shared_ptr<TQViewMeetingDataItemCtrl>& item, quint32 id,
                                   const QString& name, int docType) {
            added.append(QStringLiteral("%1 %2 %3").arg(id).arg(name).arg(docType));
            item->view()->setParent(host.get());
            item->view()->setGeometry(host->rect());
            item->view()->show();
        });
        ctrl->setActiveWBBlock([this](quint32 id) { activated.append(id); });
        ctrl->setCloseWBBlock([this](quint32 id) { closed.append(id); });
        host->show();
        Pump();
        core.Forget();
    }
    void TearDown() override
    {
        ctrl.reset();
        host.reset();
        MultiWBOperateAdaptor::SetComponentSource(nullptr);
        dispatcher->Release();
        SetMainThreadDispatcher(nullptr);
        PaletteTest::TearDown();
    }

    // The main thread's posted work, and what it posts in turn.
    static void Pump()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // A board state as the core delivers it: the name, and pages of 640 x 480 each holding the
    // rectangles of the ids given for it.
    static std::unique_ptr<mw::WBData> State(const char* name, const std::vector<std::vector<uint32_t>>& pages = {{}})
    {
        auto state = std::make_unique<mw::WBData>();
        state->m_status.m_name = name;
        state->m_status.m_zoom = 100;
        state->m_document.m_page_count = static_cast<int32_t>(pages.size());
        state->m_document.m_page_size = {640, 480};
        int32_t index = 1;
        for (const auto& ids : pages)
        {
            auto* page = new mw::WBPageData;
            page->m_page_index = index++;
            page->m_page_size = {640, 480};
            for (uint32_t id : ids)
            {
                auto* rect = new mw::WBRectGraphics;
                rect->m_id = id;
                rect->m_point = {{10, 10}, {60, 60}};
                page->m_graphicsobj_list.push_back(rect);
            }
            state->m_document.m_page_vector.push_back(page);
        }
        return state;
    }
    // The core initialises a board (on the calling thread) and the main thread catches up.
    void Init(uint32_t id, const char* name = "", const std::vector<std::vector<uint32_t>>& pages = {{}})
    {
        core.notify->OnInitWB(id, State(name, pages).get());
        Pump();
    }
    static QStringList Ids(const WBShapeList& shapes)
    {
        QStringList ids;
        for (const auto& shape : shapes)
            ids.append(QStringLiteral("%1%2").arg(shape->m_obj_type == kTypePicture ? "pic" : "").arg(shape->m_id));
        return ids;
    }

    std::shared_ptr<QtMainThreadDispatcher> dispatcher;
    WBCoreFake core;
    std::shared_ptr<RoomUserInfoObj> localUser = std::make_shared<RoomUserInfoObj>();
    bool tabShown = true;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<MutiWBCtrl> ctrl;
    QStringList added;
    QList<quint32> activated;
    QList<quint32> closed;
};

} // namespace wbtest
