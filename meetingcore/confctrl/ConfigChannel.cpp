/*
 * Passes configuration reads and writes on to the framework's configuration centre, which one of
 * the Init methods must obtain first. Until then each operation returns 0, the same value as for
 * an unusable argument or a refusal by the centre, so callers cannot tell these apart.
 */
#include "meetingcore/confctrl/ConfigChannel.h"

#include "meetingcore/ConfLog.h"
#include "frameclient/IComponentFactory.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

int ConfigChannel::Init(CConfDataContainer* container)
{
    if (!container)
        return 0;
    return InitWithFramework(container->m_pComponentFactory);
}

// On failure m_center keeps its previous value, so an earlier successful initialisation stays in
// effect.
int ConfigChannel::InitWithFramework(IUnknown* framework)
{
    if (!framework)
        return 0;
    void* center = nullptr;
    const HRESULT hr = framework->QueryInterface(IID_IConfigCenter, &center);
    if (FAILED(hr) || !center)
    {
        ConfLog("ConfigChannel::Init failed,hr = %08x.\n", static_cast<unsigned>(hr));
        return 0;
    }
    // The pointer is kept without a reference of its own, so this object must not be used after
    // the framework has gone.
    m_center = static_cast<IConfigCenter*>(center);
    // The framework keeps the centre alive; our query's reference is given back at once.
    m_center->Release();
    return 1;
}

int ConfigChannel::Clear()
{
    if (!m_center)
        return 0;
    ConfLog("ConfigChannel::Clear.\n");
    return m_center->Clear() ? 1 : 0;
}

int ConfigChannel::Set(const char* key, const char* value)
{
    // The key must not be empty, but an empty value is passed on. The null test has to precede the
    // look at the first character.
    if (!m_center || !key || !value || !*key)
        return 0;
    ConfLog("ConfigChannel::Set %s,%s.\n", key, value);
    return m_center->Set(key, value) ? 1 : 0;
}

int ConfigChannel::Get(const char* key, char* buffer, uint32_t* length)
{
    if (!m_center || !key || !buffer || !*key || !length)
        return 0;
    return m_center->Get(key, buffer, length) ? 1 : 0;
}

int ConfigChannel::LocalSet(const char* key, const CONFIG_CONDITION* conditions, int32_t count, const char* value)
{
    // The conditions pointer is required even when count is 0.
    if (!m_center || !key || !conditions || !value || !*key)
        return 0;
    return m_center->LocalSet(key, conditions, count, value) ? 1 : 0;
}

int ConfigChannel::LocalGet(const char* key, char* buffer, uint32_t* length)
{
    if (!m_center || !key || !buffer || !*key || !length)
        return 0;
    return m_center->LocalGet(key, buffer, length) ? 1 : 0;
}

int ConfigChannel::SetPropInquiryInterface(IGetClientProperty* inquiry)
{
    if (!m_center || !inquiry)
        return 0;
    return m_center->SetPropInquiryInterface(inquiry) ? 1 : 0;
}
