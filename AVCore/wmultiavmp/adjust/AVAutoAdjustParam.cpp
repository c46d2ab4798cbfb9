// Defaults, "qos.data" and the log lines of the adaptation thresholds.
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"

#include "log/Log.h"
#include "wbase/WSysUtil.h"
#include "wbase/WXmlNode.h"

#include <tinyxml2.h>

#include <algorithm>

namespace wmultiavmp {

namespace {

// The file's element names, shared by both media types.
void ReadSet(tinyxml2::XMLElement* parent, AVAdjustParamSet& set)
{
    // A missing "audio" or "video" element arrives here as null, and the set keeps the values it
    // came in with.
    if (!parent)
        return;
    WXmlNode_GetChildInt(parent, "autoadjust", &set.bAuto);
    if (tinyxml2::XMLElement* good = parent->FirstChildElement("goodcond"))
    {
        WXmlNode_GetChildInt(good, "fecplr", &set.goodFecPlr);
        WXmlNode_GetChildInt(good, "plr", &set.goodPlr);
        WXmlNode_GetChildInt(good, "bovr", &set.goodBovr);
        WXmlNode_GetChildInt(good, "bfecplr", &set.goodBFecPlr);
        WXmlNode_GetChildInt(good, "bplr", &set.goodBPlr);
        WXmlNode_GetChildInt(good, "goodcount", &set.goodCount);
        WXmlNode_GetChildInt(good, "cpu", &set.cpuLoad);
        WXmlNode_GetChildFloat(good, "upscale", &set.upScale);
    }
    if (tinyxml2::XMLElement* bad = parent->FirstChildElement("badcond"))
    {
        WXmlNode_GetChildInt(bad, "bovr", &set.badBovr);
        WXmlNode_GetChildInt(bad, "badcount", &set.badCount);
        WXmlNode_GetChildFloat(bad, "downscale", &set.downScale);
    }
}

// The sets are logged with formats that differ in their whitespace and ending per caller and
// media type; the argument order is the same for all four.
void LogSet(const char* format, const AVAdjustParamSet& s)
{
    // Ten ints and two doubles, with upScale ninth and downScale last, must match the conversions
    // in all four formats, so a new field has to be added to each of them. BPLR goes before
    // BFecPLR here, the reverse of the order in ConfigBytes.
    KES_LOGT(format, s.bAuto, s.goodFecPlr, s.goodPlr, s.goodBovr, s.goodBPlr, s.goodBFecPlr,
             s.goodCount, s.cpuLoad, s.upScale, s.badBovr, s.badCount, s.downScale);
}

} // namespace

AVAdjustParamSet DefaultAudioAdjustParam()
{
    // Audio uses the member initialisers of the struct as they stand. Changing one there also
    // changes video, unless DefaultVideoAdjustParam overrides that field.
    return AVAdjustParamSet{};
}

AVAdjustParamSet DefaultVideoAdjustParam()
{
    AVAdjustParamSet set;
    set.cpuLoad = 80;
    set.upScale = 1.1;
    set.badCount = 1;
    set.downScale = 0.5;
    return set;
}

CAVAutoAdjustParam::CAVAutoAdjustParam(std::string path) : m_path(std::move(path)) {}

CAVAutoAdjustParam& CAVAutoAdjustParam::Module()
{
    // Built on the first call, thread-safely, with an empty path. Construction does not run
    // InitParam: until that is called both sets hold the struct's initialisers, so the video
    // downScale is 1.0 rather than 0.5.
    static CAVAutoAdjustParam params;
    return params;
}

std::string CAVAutoAdjustParam::FilePath() const
{
    if (!m_path.empty())
        return m_path;
    // Plain concatenation adds no separator, so the documents path has to end with one.
    return std::string(GetDocumentsPath()) + kFileName;
}

void CAVAutoAdjustParam::InitParam()
{
    AVAdjustParamSet audio, video;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Test and set share one lock hold, so of two simultaneous first calls only one proceeds.
        // That first call overwrites both sets, so it has to come before LoadParam or the file's
        // values are lost.
        if (m_initialised)
            return;
        m_initialised = true;
        m_audio = DefaultAudioAdjustParam();
        m_video = DefaultVideoAdjustParam();
        // Copies let the logging below run after the lock is released.
        audio = m_audio;
        video = m_video;
    }
    LogSet("INF:CAVAutoAdjustParam::InitParam Audio:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d "
           "\t\tBPLR:%d BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f].\n",
           audio);
    LogSet("INF:CAVAutoAdjustParam::InitParam Video:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d "
           "\t\tBPLR:%d BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f]\n",
           video);
}

void CAVAutoAdjustParam::LoadParam()
{
    const std::string path = FilePath();
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return;
    tinyxml2::XMLElement* root = doc.FirstChildElement("root");
    if (!root)
        return;
    AVAdjustParamSet audio, video;
    {
        // Read into copies and publish both at once, so a reader never sees half a file.
        std::lock_guard<std::mutex> guard(m_lock);
        // Starting from the current values makes the file an overlay: with only goodcond/plr in
        // it, the other fields stay as they are. A second load builds on the first, so an element
        // since deleted from the file keeps its earlier value until restart.
        audio = m_audio;
        video = m_video;
    }
    ReadSet(root->FirstChildElement("audio"), audio);
    ReadSet(root->FirstChildElement("video"), video);
    {
        // The lock is not held while the sets are parsed, so readers are not kept waiting; if two
        // loads overlap, the later one to get here wins.
        std::lock_guard<std::mutex> guard(m_lock);
        m_audio = audio;
        m_video = video;
    }
    LogSet("INF:CAVAutoAdjustParam::LoadParam Audio:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d"
           "\t\t BPLR:%d BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f].\n",
           audio);
    LogSet("INF:CAVAutoAdjustParam::LoadParam Video:bAuto[%d],GoodCond[FecPLR:%d PLR:%d BOVR:%d "
           "\t\tBPLR:%d BFecPLR:%d GoodC:%d CpuLoad:%d Ups:%f],BadCond[BOVR:%d BadC:%d Dns:%f].\n",
           video);
}

AVAdjustParamSet CAVAutoAdjustParam::Audio() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_audio;
}

AVAdjustParamSet CAVAutoAdjustParam::Video() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_video;
}

// The position in the array is the wire format, so the order must not change. The audio defaults
// give 0, 10, 0, 2, 15, 5, 25, 2. The caller must supply eight writable bytes, as the bound in the
// parameter is not enforced.
void CAVAutoAdjustParam::ConfigBytes(const AVAdjustParamSet& set, uint8_t out[8])
{
    // A byte each on the wire: a file value outside 0..255 is held at the nearest end rather
    // than wrapped, so 256 never reaches the server as 0.
    const int values[8] = {set.goodFecPlr, set.goodPlr,  set.goodBovr, set.goodBFecPlr,
                           set.goodBPlr,   set.goodCount, set.badBovr,  set.badCount};
    // Clamping has to happen on the int, before the cast: 300 becomes 255 and -5 becomes 0, where
    // a bare cast would give 44 and 251.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(values[i], 0, 255));
}

} // namespace wmultiavmp
