// The framework's configuration centre: three in-memory stores with independent locks.
#pragma once

#include "framework/FrameUnknown.h"
#include "framework/IConfigCenter.h"
#include "wbase/WLock.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CConfigCenter : public IConfigCenter,
                      public IGetClientProperty,
                      public FRAMEWORKSDK::CFrameUnknown
{
public:
    // Longest value a typed conditional read or a property answer can carry, terminator included.
    static constexpr uint32_t kValueBufferSize = 512;

    // Lists of more property names first, then name by name.
    struct RelyPropCmp
    {
        bool operator()(const std::vector<std::string>& a, const std::vector<std::string>& b) const;
    };

    explicit CConfigCenter(IUnknown* outer);
    ~CConfigCenter() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool Set(const char* key, const char* value) override;
    bool Get(const char* key, char* buffer, uint32_t* length) override;
    bool Remove(const char* key) override;
    bool Clear() override;
    uint32_t GetCount() override;
    bool LocalRemove(const char* key) override;
    bool LocalClear() override;
    uint32_t LocalGetCount() override;
    bool LocalSet(const char* key, const CONFIG_CONDITION* conditions, int32_t count,
                  const char* value) override;
    bool LocalGet(const char* key, char* buffer, uint32_t* length) override;
    bool SetPropInquiryInterface(IGetClientProperty* inquiry) override;
    bool GetPropInquiryInterface(IGetClientProperty** inquiry) override;
    bool GetBool(const char* key, bool* value) override;
    bool GetInt(const char* key, int64_t* value) override;
    bool GetFloat(const char* key, double* value) override;
    bool LocalGetBool(const char* key, bool* value) override;
    bool LocalGetInt(const char* key, int64_t* value) override;
    bool LocalGetFloat(const char* key, double* value) override;
    int64_t Increase(const char* key, int64_t delta) override;
    int64_t Decrease(const char* key, int64_t delta) override;

    // Hands out IConfigCenter only; IGetClientProperty is never handed out.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // The centre's own inquiry knows no property.
    bool GetPropertyValue(const char* name, char* buffer, uint32_t* length) override;

private:
    using NameList = std::vector<std::string>;

    // Runs a typed reading on the plain value of key, under the plain lock.
    template <typename T, typename Parse>
    bool ReadPlain(const char* key, T* value, Parse parse);
    template <typename T, typename Parse>
    bool ReadLocal(const char* key, T* value, Parse parse);
    int64_t AddToCounter(const char* key, int64_t delta, bool subtract);

    WBASELIB::WLock m_plainLock;
    std::unordered_map<std::string, std::string> m_plain;
    WBASELIB::WLock m_localLock;
    std::unordered_map<std::string, std::set<NameList, RelyPropCmp>> m_conditionLists;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_localValues;
    IGetClientProperty* m_pInquiry;
    WBASELIB::WLock m_counterLock;
    std::unordered_map<std::string, int64_t> m_counters;
};
