// The framework started against a private home folder, so that "LogConfig.xml" and the module
// logs of a test never touch the real one; stopped and the folder removed again by Stop or the
// destructor. Fixtures release the components they made before they stop it.
#pragma once

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

class FrameworkHome
{
public:
    FrameworkHome() = default;
    FrameworkHome(const FrameworkHome&) = delete;
    FrameworkHome& operator=(const FrameworkHome&) = delete;
    ~FrameworkHome() { Stop(); }

    // `name` labels the folder under /tmp. False, with the reason as a test failure, when the
    // folder or the framework cannot be made.
    bool Start(const std::string& name)
    {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            ADD_FAILURE() << "no private home folder for " << name;
            return false;
        }
        m_path = pattern;
        if (const char* home = std::getenv("HOME"))
            m_previousHome = home;
        setenv("HOME", m_path.c_str(), 1);
        FrameSetComponentModules(ComponentModuleList());
        const HRESULT hr = FrameClient_Start(false, L"", nullptr, &m_factory);
        if (hr != S_OK || !m_factory)
        {
            ADD_FAILURE() << "the framework did not start: " << hr;
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (m_factory)
        {
            m_factory->Release();
            m_factory = nullptr;
        }
        if (m_path.empty())
            return;
        FrameClient_Exit();
        FrameDeleteDirectory(m_path.c_str());
        m_path.clear();
        // What the process writes under HOME later (a font cache, say) must not bring the
        // removed folder back.
        if (m_previousHome)
            setenv("HOME", m_previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        m_previousHome.reset();
    }

    IComponentFactory* Factory() const { return m_factory; }

private:
    std::string m_path;
    std::optional<std::string> m_previousHome;
    IComponentFactory* m_factory = nullptr;
};
