// The media-share panel over the fake audio device and media processor: which reports start and
// stop the share, what the audio device and the media processor are asked, and what the panel
// shows; every row ends with as many playback sources removed as added and no reception left.
#include "DataHostFixture.h"

#include "meeting/data/TQViewMediaShareCtrl.h"
#include "meeting/video/TQViewVideoItem.h"

#include <QLabel>

#include <algorithm>
#include <functional>

namespace datatest {
namespace {

class MediaShareTest : public DataHostTest
{
protected:
    // What the audio device and the media processor were asked since the last call.
    std::vector<std::string> MediaCalls()
    {
        std::vector<std::string> calls = CallsOf({"AudioDevice.AddSource", "AudioDevice.RemoveSource",
                                                  "MultiAVMP.StartRecvMedia", "MultiAVMP.StopRecvMedia"});
        m_all.insert(m_all.end(), calls.begin(), calls.end());
        components.log.Clear();
        return calls;
    }
    // The expected calls with "$1", "$2" standing for the next playback sources the fake device
    // gives (it numbers them through the whole test).
    std::vector<std::string> WithSources(std::vector<std::string> calls) const
    {
        const qint64 added = std::count_if(m_seen.begin(), m_seen.end(), [](const std::string& call) {
            return call.starts_with("AudioDevice.AddSource");
        });
        for (std::string& call : calls)
            for (int n : {1, 2})
            {
                const std::string mark = "$" + std::to_string(n);
                if (const size_t at = call.find(mark); at != std::string::npos)
                    call.replace(at, mark.size(), std::to_string(added + n));
            }
        return calls;
    }
    // Everything asked so far balances: sources added and removed, receptions started and stopped.
    void ExpectNothingLeft()
    {
        MediaCalls();
        const auto count = [this](const char* prefix) {
            return std::count_if(m_all.begin(), m_all.end(),
                                 [prefix](const std::string& call) { return call.starts_with(prefix); });
        };
        EXPECT_EQ(count("AudioDevice.AddSource"), count("AudioDevice.RemoveSource"));
        EXPECT_EQ(count("MultiAVMP.StartRecvMedia"), count("MultiAVMP.StopRecvMedia"));
        m_seen.insert(m_seen.end(), m_all.begin(), m_all.end());
        m_all.clear();
    }

private:
    std::vector<std::string> m_all;
    // The calls of the rows before.
    std::vector<std::string> m_seen;
};

TEST_F(MediaShareTest, ReportsStartAndStopTheShare)
{
    using Panel = TQViewMediaShareCtrl;
    struct Row
    {
        const char* name;
        std::function<void(Panel&)> act;
        std::vector<std::string> calls;
        quint64 user;
        QString picture;
        bool tileShown;
        std::function<void(Panel&)> end; // ends the share, for the balance
    };
    const auto report = [](quint8 audio, quint8 video, quint8 state) {
        return [=](Panel& panel) { panel.OnUserMediaShare(kRemote, audio, video, state); };
    };
    const auto stop = report(0, 0, 0);
    const Row rows[] = {
        {"audio only: sound, the audio picture, no tile", report(7, 0, 2),
         {"AudioDevice.AddSource(1,$1)", "MultiAVMP.StartRecvMedia(601,1,7,$1)"}, kRemote, Panel::kAudioPicture, false,
         stop},
        {"video only: no source, the tile instead of the picture", report(0, 1, 2),
         {"MultiAVMP.StartRecvMedia(601,2,1,1)"}, kRemote, Panel::kDefaultPicture, true, stop},
        {"state 1 while idle starts as well", report(7, 0, 1),
         {"AudioDevice.AddSource(1,$1)", "MultiAVMP.StartRecvMedia(601,1,7,$1)"}, kRemote, Panel::kAudioPicture, false,
         stop},
        {"state 1 while playing changes nothing",
         [&](Panel& panel) {
             report(7, 1, 2)(panel);
             MediaCalls();
             report(8, 0, 1)(panel);
         },
         {}, kRemote, Panel::kAudioPicture, true, stop},
        {"a restart ends the share playing first",
         [&](Panel& panel) {
             report(7, 1, 2)(panel);
             MediaCalls();
             report(8, 0, 2)(panel);
         },
         {"MultiAVMP.StopRecvMedia(601,2,1)", "AudioDevice.RemoveSource($1)", "MultiAVMP.StopRecvMedia(601,1,7)",
          "AudioDevice.AddSource(1,$2)", "MultiAVMP.StartRecvMedia(601,1,8,$2)"},
         kRemote, Panel::kAudioPicture, false, stop},
        {"state 0 while idle changes nothing", stop, {}, 0, Panel::kDefaultPicture, false, stop},
        {"state 0 ends the share; the sound's picture stays",
         [&](Panel& panel) {
             report(7, 0, 2)(panel);
             MediaCalls();
             report(7, 0, 0)(panel);
         },
         {"AudioDevice.RemoveSource($1)", "MultiAVMP.StopRecvMedia(601,1,7)"}, 0, Panel::kAudioPicture, false, stop},
        {"closing the tab ends the reception",
         [&](Panel& panel) {
             report(7, 1, 2)(panel);
             MediaCalls();
             panel.onItemClosed();
         },
         {"MultiAVMP.StopRecvMedia(601,2,1)", "AudioDevice.RemoveSource($1)", "MultiAVMP.StopRecvMedia(601,1,7)"}, 0,
         Panel::kDefaultPicture, false, stop},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Panel panel(&clock);
        panel.view()->resize(320, 180);
        panel.view()->show();
        MediaCalls();
        row.act(panel);
        EXPECT_EQ(MediaCalls(), WithSources(row.calls));
        EXPECT_EQ(panel.getMediaShareUserID(), row.user);
        EXPECT_EQ(panel.backgroundName(), row.picture);
        EXPECT_EQ(panel.imgView_Bg()->isVisible(), !row.tileShown);
        EXPECT_EQ(panel.view_Video()->isVisible(), row.tileShown);
        row.end(panel);
        ExpectNothingLeft();
    }
}

} // namespace
} // namespace datatest
