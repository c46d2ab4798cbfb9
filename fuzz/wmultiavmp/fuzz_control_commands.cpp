// Every command a media server sends goes through the component's dispatcher: bytes of any
// length and content, read within their length, must neither crash nor over-read. One component
// serves every input, as one control session serves every command of a meeting.
#include "wmultiavmp/MultiAVMPImpl.h"

#include <cstddef>
#include <cstdint>

namespace {

// A framework object that offers no service: the component runs without a session layer, so
// replies it would send are dropped by its writer.
class BareFramework final : public IUnknown
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

class FuzzedComponent final : public wmultiavmp::CMultiAVMPImpl
{
public:
    FuzzedComponent(IUnknown* framework, HRESULT* hr) : CMultiAVMPImpl(nullptr, framework, hr) {}
    using CMultiAVMPImpl::OnSessionData;
};

FuzzedComponent& Component()
{
    static BareFramework framework;
    static HRESULT hr = S_OK;
    static FuzzedComponent* component = new FuzzedComponent(&framework, &hr);
    return *component;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The session layer hands over a copy of exactly the received bytes.
    uint8_t* copy = new uint8_t[size ? size : 1];
    for (size_t i = 0; i < size; ++i)
        copy[i] = data[i];
    Component().OnSessionData(size ? copy : nullptr, static_cast<uint32_t>(size), 1);
    delete[] copy;
    return 0;
}
