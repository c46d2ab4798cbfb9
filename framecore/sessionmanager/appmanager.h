// Registry of the applications that accept sessions from peers: per application id, the
// notification target of its accepted sessions and the one security type they use.
#pragma once

#include "wbase/WLock.h"
#include "wbase/WNotify.h"
#include "wbase/WTypes.h"

#include <cstdint>
#include <map>

class CAppManager
{
public:
    struct Application
    {
        uint16_t wApplicationID;
        WBASE_NOTIFY notify;
        uint8_t bSecurityType;
    };

    CAppManager() = default;
    virtual ~CAppManager() = default;
    CAppManager(const CAppManager&) = delete;
    CAppManager& operator=(const CAppManager&) = delete;

    bool Init() { return true; }
    void Clear();

    // S_OK; E_POINTER for a null target; E_FAIL for an invalid type or an id already taken
    // (the existing entry stands).
    HRESULT RegisterApplication(uint16_t wApplicationID, const WBASE_NOTIFY* pNotify,
                                uint8_t bSecurityType);
    HRESULT UnregisterApplication(uint16_t wApplicationID);

    // True when the application is registered and its type is among the offered ones. For a
    // registered application the outputs receive its type and target even when nothing
    // matched; for an unknown one they are left as the caller set them.
    bool VerifySecurityType(uint16_t wApplicationID, uint8_t bSecurityCount,
                            const uint8_t* pbSecurityTypes, uint8_t* pbChosenType,
                            WBASE_NOTIFY* pNotify);

private:
    std::map<uint16_t, Application> m_mapApps;
    WBASELIB::WLock m_lock;
};
