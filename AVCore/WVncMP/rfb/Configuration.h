// Named, typed, process-wide parameters of the RFB library. Each parameter links itself into a
// configuration (the process-wide "Global" one unless given another) when it is constructed;
// the newest parameter comes first. Values may be read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace rfb {

class VoidParameter;

class Configuration
{
public:
    explicit Configuration(const char* name);
    // Parameters still linked are told their configuration is gone.
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    // The process-wide configuration "Global", created on first use.
    static Configuration* global();

    const char* getName() const { return m_name.c_str(); }
    // The newest parameter; follow VoidParameter::next() for the rest.
    VoidParameter* head() const;

private:
    friend class VoidParameter;
    void link(VoidParameter* p);
    void unlink(VoidParameter* p);

    std::string m_name;
    VoidParameter* m_pHead = nullptr;
};

class VoidParameter
{
public:
    // name and description are not copied; a null configuration means "Global".
    VoidParameter(const char* name, const char* description, Configuration* conf = nullptr);
    virtual ~VoidParameter();
    VoidParameter(const VoidParameter&) = delete;
    VoidParameter& operator=(const VoidParameter&) = delete;

    // Sets the value from text; false when the text is not a valid value.
    virtual bool setParam(const char* value) = 0;
    // Sets without a value: only a bool parameter accepts this (it becomes true).
    virtual bool setParam() { return false; }
    virtual std::string getDefaultStr() const = 0;
    virtual std::string getValueStr() const = 0;
    virtual bool isBool() const { return false; }
    // From now on every setter leaves the value unchanged and reports success.
    virtual void setImmutable() { m_bImmutable.store(true); }

    const char* getName() const { return m_szName; }
    const char* getDescription() const { return m_szDescription; }
    VoidParameter* next() const { return m_pNext; }

protected:
    bool immutable() const { return m_bImmutable.load(); }

private:
    friend class Configuration;
    VoidParameter* m_pNext = nullptr;
    Configuration* m_pConf;
    std::atomic<bool> m_bImmutable{false};
    const char* m_szName;
    const char* m_szDescription;
};

class BoolParameter : public VoidParameter
{
public:
    BoolParameter(const char* name, const char* description, bool defaultValue,
                  Configuration* conf = nullptr);

    // Empty, "1", "on", "true", "yes" set true; "0", "off", "false", "no" set false (case
    // ignored); anything else is logged on "Config" and fails.
    bool setParam(const char* value) override;
    bool setParam() override;
    virtual void setParam(bool value);
    std::string getDefaultStr() const override { return m_bDefault ? "1" : "0"; }
    std::string getValueStr() const override { return getValue() ? "1" : "0"; }
    bool isBool() const override { return true; }

    bool getValue() const { return m_bValue.load(std::memory_order_relaxed); }
    operator bool() const { return getValue(); }

private:
    std::atomic<bool> m_bValue;
    bool m_bDefault;
};

class IntParameter : public VoidParameter
{
public:
    IntParameter(const char* name, const char* description, int defaultValue,
                 int minValue = INT32_MIN, int maxValue = INT32_MAX, Configuration* conf = nullptr);

    using VoidParameter::setParam;
    // Decimal text (non-numbers read as 0); a value outside the range fails.
    bool setParam(const char* value) override;
    virtual bool setParam(int value);
    std::string getDefaultStr() const override { return std::to_string(m_nDefault); }
    std::string getValueStr() const override { return std::to_string(getValue()); }

    int getValue() const { return m_nValue.load(std::memory_order_relaxed); }
    operator int() const { return getValue(); }

private:
    std::atomic<int> m_nValue;
    int m_nDefault;
    int m_nMin;
    int m_nMax;
};

class StringParameter : public VoidParameter
{
public:
    // A null default is refused with rdr::Exception "Default value <null> not allowed".
    StringParameter(const char* name, const char* description, const char* defaultValue,
                    Configuration* conf = nullptr);

    using VoidParameter::setParam;
    // A null value throws rdr::Exception "setParam(<null>) not allowed".
    bool setParam(const char* value) override;
    std::string getDefaultStr() const override { return m_szDefault; }
    std::string getValueStr() const override { return getValue(); }

    std::string getValue() const;
    operator std::string() const { return getValue(); }

private:
    mutable std::mutex m_mutex;
    std::string m_value;
    const char* m_szDefault;
};

class BinaryParameter : public VoidParameter
{
public:
    BinaryParameter(const char* name, const char* description, const void* defaultValue,
                    size_t defaultLength, Configuration* conf = nullptr);

    using VoidParameter::setParam;
    // Hexadecimal text; invalid text leaves the value empty and fails.
    bool setParam(const char* value) override;
    virtual void setParam(const void* data, size_t length);
    std::string getDefaultStr() const override;
    std::string getValueStr() const override;

    // A copy of the value.
    std::vector<uint8_t> getData() const;

private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_value;
    const uint8_t* m_pDefault;
    size_t m_nDefaultLength;
};

} // namespace rfb
