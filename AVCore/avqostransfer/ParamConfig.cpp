// Reading and writing "QosCfg.xml": the element "root" alone, without a declaration, holding
// ALostDuration, VLostDuration (decimal) and ARScale, VRScale ("%.3f"), in this order.
#include "avqostransfer/ParamConfig.h"

#include "avqostransfer/QosLog.h"
#include "wbase/WFileReplace.h"
#include "wbase/WSysUtil.h"
#include "wbase/WXmlNode.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>

namespace avqos_transfer {

// Keeps one set of tuning values in memory and mirrors it to a small XML file. Loading takes the
// file's values as they are; the range check comes only with saving, which corrects the values in
// memory first and then writes them. Setting new values always saves as well. A mutex guards the
// values, and both loading and saving hold it during the file access.
CParamConfig::CParamConfig(std::string path) : m_path(std::move(path)) {}

CParamConfig& CParamConfig::Module()
{
    // Created on first use with the default values; the file is read only when LoadParam is
    // called.
    static CParamConfig config;
    return config;
}

std::string CParamConfig::FilePath() const
{
    // m_path is set only by the constructor, so it is read here without the lock.
    if (!m_path.empty())
        return m_path;
    return std::string(GetDocumentsPath()) + kFileName;
}

void CParamConfig::LoadParam()
{
    const std::string path = FilePath();
    std::lock_guard<std::mutex> guard(m_lock);
    // With the defaults in place first, a missing or unparsable file gives those and not the
    // values of an earlier load.
    m_param = QosParam();
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS)
    {
        if (tinyxml2::XMLElement* root = doc.FirstChildElement("root"))
        {
            int value = 0;
            // A negative number wraps: -5 becomes 4294967291, which SaveParam later finds above
            // 640 and replaces with 80.
            if (WXmlNode_GetChildInt(root, "ALostDuration", &value))
                m_param.ALostDuration = static_cast<uint32_t>(value);
            if (WXmlNode_GetChildInt(root, "VLostDuration", &value))
                m_param.VLostDuration = static_cast<uint32_t>(value);
            WXmlNode_GetChildFloat(root, "ARScale", &m_param.ARScale);
            WXmlNode_GetChildFloat(root, "VRScale", &m_param.VRScale);
        }
    }
    AVQOS_LOG("INF:CParamConfig::LoadParam ALostDuration[%d] ARScale[%f] VLostDuration[%d] "
              "VRScale[%f]\n",
              m_param.ALostDuration, m_param.ARScale, m_param.VLostDuration, m_param.VRScale);
}

void CParamConfig::SaveParam()
{
    const std::string path = FilePath();
    std::lock_guard<std::mutex> guard(m_lock);
    const QosParam defaults;
    // Written as negated ranges so that a NaN read from a damaged file is replaced too.
    if (!(m_param.ARScale >= 0 && m_param.ARScale <= 0.75))
        m_param.ARScale = defaults.ARScale;
    // Both limits are allowed values: 20 and 640 stay, while 19 and 641 become 80.
    if (m_param.ALostDuration < 20 || m_param.ALostDuration > 640)
        m_param.ALostDuration = defaults.ALostDuration;
    if (!(m_param.VRScale >= 0 && m_param.VRScale <= 0.5))
        m_param.VRScale = defaults.VRScale;
    if (m_param.VLostDuration < 20 || m_param.VLostDuration > 640)
        m_param.VLostDuration = defaults.VLostDuration;

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("root");
    doc.InsertEndChild(root);
    char text[32];
    WXmlNode_AddChildInt(root, "ALostDuration", static_cast<int>(m_param.ALostDuration));
    WXmlNode_AddChildInt(root, "VLostDuration", static_cast<int>(m_param.VLostDuration));
    // After the range checks the text is at most five characters long. A scale of 0.1234 is
    // written as 0.123, while memory keeps the full value until the next load.
    std::snprintf(text, sizeof(text), "%.3f", m_param.ARScale);
    WXmlNode_AddChildText(root, "ARScale", text);
    std::snprintf(text, sizeof(text), "%.3f", m_param.VRScale);
    WXmlNode_AddChildText(root, "VRScale", text);
    // CStrSize counts the terminating null, so one is taken off below to keep that byte out of the
    // file.
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // Whole or not at all: a full disk must not leave the file empty for the next start.
    if (!FrameReplaceFileWhole(path, printer.CStr(),
                               static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0)))
    {
        // The caller gets no result from a failed write; the corrected values stay in force in
        // memory.
        AVQOS_LOG("ERR:CParamConfig::SaveParam cannot write %s (errno %d), the file is left as it was\n",
                  path.c_str(), errno);
        return;
    }
    AVQOS_LOG("INF:CParamConfig::SaveParam ALostDuration[%d] ARScale[%f] VLostDuration[%d] "
              "VRScale[%f]\n",
              m_param.ALostDuration, m_param.ARScale, m_param.VLostDuration, m_param.VRScale);
}

// Values out of range do not survive this call: an ARScale of 0.9 reads back from GetParam as 0.5.
void CParamConfig::SetParam(const QosParam& param)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_param = param;
    }
    // The inner block has released the lock by now. SaveParam takes the same mutex, which is not
    // recursive, so calling it with the lock held would deadlock.
    SaveParam();
}

void CParamConfig::GetParam(QosParam* param) const
{
    if (!param)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    *param = m_param;
}

} // namespace avqos_transfer
