// Other participants' board messages as the application takes and draws them: a run of room
// messages (each a kind byte, a u16 length and its text) applied by the whiteboard core to a
// board that already holds pages and objects; the core's events reach the application's
// notify adaptor and whiteboard controller, which convert the records into shapes (point
// counts, line widths, colours, texts and font sizes as the peer sent them) and file them in
// the boards' models; the boards' tabs are then drawn into a picture, as the screen shows them.
//
// Kinds (byte % 5): 0 an insert at the path before the NUL with the XML after it, 1 a modify
// (the same), 2 a delete of the path, 3 a whole document, 4 objects inserted on the seeded
// board's first page. Runs on Qt's offscreen platform, with a home of its own.
#include "FuzzCheck.h"
#include "ScratchFolder.h"
#include "WBCoreFake.h"
#include "WBStandIns.h"

#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "bridge/objects/RoomUserInfoObj.h"
#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"
#include "shell/TQCommonString.h"
#include "whiteboard/controller/MutiWBCtrl.h"
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace whiteboard;
namespace mw = multiwhiteboard;

// The board each input starts from: board 5 with three pages, a hand pointer on page 1.
constexpr const char* kSeedBoard =
    "<WBItem ID=\"5\" Name=\"five\"><FileList/><Tool Sel=\"1\" Zoom=\"100\"/>"
    "<Doc Count=\"3\" Width=\"320\" Height=\"240\"><Page Id=\"1\"><Obj ID=\"7\" Type=\"9\" X=\"1\" Y=\"1\"/>"
    "</Page></Doc></WBItem>";
constexpr const char* kSeedPage = "WBItem ID=5/Doc/Page Id=1";

// The size of the data area the boards' tabs fill, and of the picture they are drawn into.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Application
{
    Application()
    {
        // The home, documents and settings of the run, never the user's.
        const std::string& home = fuzzscratch::Folder("kes-fuzz-board");
        qputenv("HOME", QByteArray::fromStdString(home));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + ".config"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home + ".local"));
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_board_draw";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
        dispatcher = InstallQtMainThreadDispatcher();
        TQCommonString::instance().onLanguage(QStringLiteral("en"));
        TQMarkToolWhiteBoardCtrl::shareInstance();
        MultiWBOperateAdaptor::SetComponentSource([this](mw::IMultiWhiteBoardNotify* notify) {
            core.notify = notify;
            return &core;
        });
    }

    QApplication* application = nullptr;
    std::shared_ptr<QtMainThreadDispatcher> dispatcher;
    wbtest::WBCoreFake core;
};

// The main thread's posted work, and what it posts in turn; widgets let go meanwhile are deleted,
// as the application's event loop deletes them.
void Pump()
{
    for (int i = 0; i < 3; ++i)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// One input's meeting: the data area, the controller with a local user who may annotate, and
// the core's container of boards whose events go to the controller's notify adaptor.
class Meeting
{
public:
    explicit Meeting(Application& app)
    {
        m_area.resize(kWidth, kHeight);
        MutiWBCtrl::MeetingLinks links;
        links.getLocalUser = [](const std::shared_ptr<RoomUserInfoObj>& user) {
            user->dwUserID = 7;
            user->bDataState = 2;
            user->bWBMarkState = 1;
            return true;
        };
        links.whiteboardTabShown = [] { return true; };
        links.meetingWindow = [] { return nullptr; };
        m_ctrl = std::make_unique<MutiWBCtrl>(links);
        m_ctrl->setAddWBBlock([this](const std::shared_ptr<TQViewMeetingDataItemCtrl>& item, quint32, const QString&, int) {
            item->view()->setParent(&m_area);
            item->view()->setGeometry(m_area.rect());
            item->view()->show();
        });
        m_area.show();
        m_container.emplace(&m_processor, &m_files, app.core.notify);
        m_parser.SetContainer(&*m_container);
        m_parser.InsertWBFileNode(2, 0, nullptr, nullptr, kSeedBoard);
        Pump();
    }
    ~Meeting()
    {
        // The boards go before the controller that hears of them.
        m_container.reset();
        m_ctrl.reset();
        Pump();
    }

    void Apply(uint8_t kind, const std::string& text)
    {
        const size_t split = text.find('\0');
        const std::string path = text.substr(0, split);
        const std::string xml = split == std::string::npos ? std::string() : text.substr(split + 1);
        switch (kind % 5)
        {
        case 0: m_parser.InsertWBFileNode(2, 0, path.empty() ? nullptr : path.c_str(), nullptr, xml.c_str()); break;
        case 1: m_parser.ModifyNode(path.c_str(), xml.c_str()); break;
        case 2: m_parser.DeleteNode(path.c_str()); break;
        case 3: m_parser.ParseDoc(text.data(), static_cast<uint32_t>(text.size())); break;
        default: m_parser.InsertWBFileNode(2, 0, kSeedPage, nullptr, text.c_str()); break;
        }
        Pump();
    }

    // The data area with every board's tab, as the screen shows it.
    void Draw()
    {
        QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        m_area.render(&painter);
        painter.end();
        FUZZ_CHECK(!picture.isNull());
    }

private:
    QWidget m_area;
    std::unique_ptr<MutiWBCtrl> m_ctrl;
    std::vector<wbtest::WrittenMsg> m_sent;
    mw::XMLDocMsgProcessor m_processor{std::make_unique<wbtest::RecordingWriter>(&m_sent)};
    wbtest::RecordingFileManager m_files;
    std::optional<wbtest::MapContainer> m_container;
    mw::XMLDocMsgParser m_parser;
};

Application* g_app = nullptr;

} // namespace

// Fontconfig keeps what it made for a font Qt asks it for the first time (a size, a fallback for
// a script) out of the leak checker's sight; only that system library is named here, so that a
// leak of the board's own code is always reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Kept for the process's life: Qt's application ends with it.
    g_app = new Application;
    // A first board drawn, text included, so that what Qt and the font libraries make once and
    // keep is made before the inputs, whose leaks are looked for.
    Meeting warmUp(*g_app);
    warmUp.Apply(4, "<Obj ID=\"9\" Type=\"8\" TC=\"0\"><Font Height=\"-16\"/><Text>warm</Text>"
                    "<Pt Id=\"1\" X=\"1\" Y=\"1\"/><Pt Id=\"2\" X=\"90\" Y=\"40\"/></Obj>");
    warmUp.Draw();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Meeting meeting(*g_app);
    size_t offset = 0;
    while (size - offset >= 3)
    {
        const uint8_t kind = data[offset];
        const size_t length = std::min<size_t>(data[offset + 1] | (data[offset + 2] << 8), size - offset - 3);
        offset += 3;
        meeting.Apply(kind, std::string(reinterpret_cast<const char*>(data + offset), length));
        offset += length;
    }
    meeting.Draw();
    return 0;
}
