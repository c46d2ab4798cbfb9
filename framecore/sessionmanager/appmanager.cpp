/*
 * Keeps one entry per application id in a map, and every access to that map takes m_lock.
 * Registration adds an entry that later registrations cannot overwrite. Verification compares a
 * peer's offer with the entry and copies type and target out under the lock, so callers never hold
 * a reference into the map.
 */
#include "sessionmanager/appmanager.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/security/sessionsecurity.h"

using sessionlayer::kLogTrace;

void CAppManager::Clear()
{
    WBASELIB::WAutoLock guard(&m_lock);
    m_mapApps.clear();
}

HRESULT CAppManager::RegisterApplication(uint16_t wApplicationID, const WBASE_NOTIFY* pNotify,
                                         uint8_t bSecurityType)
{
    if (!pNotify)
        return E_POINTER;
    if (!IsValidSecurityType(bSecurityType))
        return E_FAIL;
    SESSION_LOG(kLogTrace, "CAppManager::RegisterApplication, wApplicationID = %u, bSecurityType = %u.\n",
                wApplicationID, bSecurityType);
    WBASELIB::WAutoLock guard(&m_lock);
    // try_emplace leaves an existing entry untouched, so changing a registration takes
    // UnregisterApplication first.
    const auto [it, inserted] =
        m_mapApps.try_emplace(wApplicationID, Application{wApplicationID, *pNotify, bSecurityType});
    (void)it;
    return inserted ? S_OK : E_FAIL;
}

HRESULT CAppManager::UnregisterApplication(uint16_t wApplicationID)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Erasing an unknown id does nothing, which is why the result is S_OK either way.
    m_mapApps.erase(wApplicationID);
    return S_OK;
}

bool CAppManager::VerifySecurityType(uint16_t wApplicationID, uint8_t bSecurityCount,
                                     const uint8_t* pbSecurityTypes, uint8_t* pbChosenType,
                                     WBASE_NOTIFY* pNotify)
{
    bool matched = false;
    // Lives outside the locked block so the closing trace can run after the lock is released.
    uint8_t chosen = 0;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        const auto it = m_mapApps.find(wApplicationID);
        if (it == m_mapApps.end())
            return false;
        const Application& app = it->second;
        // A null list counts as an empty offer. With registered type 2, the offer {1, 2} matches
        // at index 1.
        for (uint32_t i = 0; pbSecurityTypes && i < bSecurityCount; ++i)
        {
            SESSION_LOG(kLogTrace, "Match client bSecurityTypes[%u] = %u", i, pbSecurityTypes[i]);
            if (pbSecurityTypes[i] == app.bSecurityType)
            {
                matched = true;
                break;
            }
        }
        chosen = app.bSecurityType;
        if (pbChosenType)
            *pbChosenType = chosen;
        if (pNotify)
            *pNotify = app.notify;
    }
    SESSION_LOG(kLogTrace, "Verify security type = %u, app id = %u, security count = %u.\n", chosen,
                wApplicationID, bSecurityCount);
    return matched;
}
