// Stands in for the framework object of the QoS manager: answers its log centre (a real one,
// writing scrambled client log files under a temporary folder) and its configuration centre.
// Also points $HOME at the folder, so "QosCfg.xml" lands there and not in the user's documents.
#pragma once

#include "framework/ConfigCenter.h"
#include "framework/ILogCenter.h"
#include "framework/LogCenter.h"
#include "log/LogPlatform.h"
#include "log/LogTypes.h"
#include "wbase/WSysUtil.h"

#include <dirent.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

namespace avqostest {

class QosTestFramework final : public IUnknown
{
public:
    // withLogCenter / withConfig: whether the framework answers those services.
    explicit QosTestFramework(bool withLogCenter = true, bool withConfig = true)
        : m_withLog(withLogCenter), m_withConfig(withConfig)
    {
        char pattern[] = "/tmp/qostest-XXXXXX";
        if (mkdtemp(pattern))
            folder = pattern;
        const char* home = getenv("HOME");
        m_oldHome = home ? home : "";
        setenv("HOME", folder.c_str(), 1);
        if (m_withLog)
            log.Init((folder + "/LogConfig.xml").c_str(), folder.c_str(), false);
    }
    ~QosTestFramework()
    {
        log.Uninit();
        setenv("HOME", m_oldHome.c_str(), 1);
        FrameDeleteDirectory(folder.c_str());
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_ILogCenter && m_withLog)
            *out = static_cast<ILogCenter*>(&log);
        else if (iid == IID_IConfigCenter && m_withConfig)
            *out = static_cast<IConfigCenter*>(&config);
        else if (iid == IID_IUnknown)
            *out = static_cast<IUnknown*>(this);
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    // Every log file under the folder, descrambled, one after the other.
    std::string ReadLogs() const
    {
        std::string content;
        const std::string root = folder + "/log";
        DIR* days = opendir(root.c_str());
        while (dirent* day = days ? readdir(days) : nullptr)
        {
            if (day->d_name[0] == '.')
                continue;
            const std::string dayPath = root + "/" + day->d_name;
            DIR* files = opendir(dayPath.c_str());
            while (dirent* file = files ? readdir(files) : nullptr)
            {
                if (file->d_name[0] == '.')
                    continue;
                std::ifstream in(dayPath + "/" + file->d_name, std::ios::binary);
                std::stringstream data;
                data << in.rdbuf();
                std::string bytes = data.str();
                Kestrune::ScrambleLogBytes(bytes.data(), bytes.data(), bytes.size(),
                                           Kestrune::kDefaultLogScrambleMask);
                content += bytes;
            }
            if (files)
                closedir(files);
        }
        if (days)
            closedir(days);
        return content;
    }

    std::string folder;
    std::atomic<uint32_t> refs{0};
    LogCenter log{this};
    CConfigCenter config{this};

private:
    bool m_withLog;
    bool m_withConfig;
    std::string m_oldHome;
};

} // namespace avqostest
