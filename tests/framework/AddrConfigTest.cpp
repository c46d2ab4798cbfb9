/*
 * Writes address lists into a CAddrConfig through SetIPList and SetAddr and reads them back
 * through GetIPList and GetAddrList as text with ';' after each entry. The fixture first records
 * the list of an unconfigured object, which is the local addresses alone; Configured then cuts
 * that prefix off, so the expected strings name configured entries only. The last test works
 * without the fixture: it builds the object under a counting outer object to check reference
 * delegation, then calls the static address filter directly.
 */
#include "framework/AddrConfig.h"
#include "CountingOuter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The buffer is one byte longer than the capacity passed on, and that last byte stays '#' unless
// the call writes too far. The result is read up to its NUL, so capacity must be at least 1;
// capacity 0 writes no terminator and is tested without this helper.
std::string List(CAddrConfig& config, bool withPorts, uint32_t capacity = 4096)
{
    std::vector<char> buffer(capacity + 1, '#');
    const HRESULT hr = withPorts ? config.GetAddrList(buffer.data(), capacity)
                                 : config.GetIPList(buffer.data(), capacity);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(buffer[capacity], '#') << "written past the capacity";
    return buffer.data();
}

std::vector<std::string> Split(const std::string& text)
{
    // getline yields no empty part after a final ';': "a;b;" gives {"a", "b"}, and empty text
    // gives an empty vector.
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ';');)
        parts.push_back(part);
    return parts;
}

// The local part of every list: the configured entries follow it.
class AddrConfigTest : public ::testing::Test
{
protected:
    // Must run before any entry is configured, since Configured cuts at the length of this text.
    // It is taken with ports but also compared with lists without them, so local entries have to
    // read the same in both forms.
    void SetUp() override { local = List(config, true); }

    std::string Configured(bool withPorts)
    {
        const std::string all = List(config, withPorts);
        EXPECT_EQ(all.compare(0, local.size(), local), 0) << "local addresses come first";
        // The check above only records a mismatch and goes on; substr would then throw
        // std::out_of_range if the list were shorter than local.
        return all.substr(local.size());
    }

    CAddrConfig config{nullptr};
    std::string local;
};

} // namespace

TEST_F(AddrConfigTest, ReplaceKeepsAddressesAndDottedNamesOnly)
{
    // "localhost" has no dot and is dropped, yet the call succeeds because other entries were
    // accepted.
    EXPECT_EQ(config.SetIPList("10.1.2.3;meet.example.com;localhost", ADDRCONFIG_MODE_REPLACE), S_OK);
    EXPECT_EQ(Configured(false), "10.1.2.3;meet.example.com;");
    EXPECT_EQ(Configured(true), "10.1.2.3;meet.example.com;") << "port 0 writes the bare address";
}

TEST_F(AddrConfigTest, RejectedListsChangeNothing)
{
    ASSERT_EQ(config.SetIPList("10.0.0.1", ADDRCONFIG_MODE_REPLACE), S_OK);
    // None of these lists has an acceptable entry. Replace mode matters here: clearing the old
    // list before checking the new one would lose 10.0.0.1.
    for (const char* text : {"localhost;intranet", "", ";", ";;;"})
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(config.SetIPList(text, ADDRCONFIG_MODE_REPLACE), E_INVALIDARG);
    }
    EXPECT_EQ(config.SetIPList("10.0.0.2", 0), E_INVALIDARG);
    EXPECT_EQ(config.SetIPList("10.0.0.2", 4), E_INVALIDARG);
    EXPECT_EQ(config.SetIPList(nullptr, ADDRCONFIG_MODE_ADD), E_POINTER);
    EXPECT_EQ(Configured(false), "10.0.0.1;");
}

TEST_F(AddrConfigTest, AddAppendsOnceAndRemoveTakesTheFirst)
{
    EXPECT_EQ(config.SetIPList("10.0.0.1;10.0.0.2;10.0.0.1;", ADDRCONFIG_MODE_ADD), S_OK);
    EXPECT_EQ(Configured(false), "10.0.0.1;10.0.0.2;") << "a trailing ';' is accepted";
    EXPECT_EQ(config.SetIPList("10.0.0.3;10.0.0.2", ADDRCONFIG_MODE_ADD), S_OK);
    EXPECT_EQ(Configured(false), "10.0.0.1;10.0.0.2;10.0.0.3;");
    EXPECT_EQ(config.SetIPList("10.0.0.2;10.9.9.9", ADDRCONFIG_MODE_REMOVE), S_OK);
    EXPECT_EQ(Configured(false), "10.0.0.1;10.0.0.3;");
    EXPECT_EQ(config.SetIPList("10.0.0.1;10.0.0.1", ADDRCONFIG_MODE_REPLACE), S_OK);
    EXPECT_EQ(Configured(false), "10.0.0.1;10.0.0.1;") << "replace keeps duplicates";
    EXPECT_EQ(config.SetIPList("10.0.0.1", ADDRCONFIG_MODE_REMOVE), S_OK);
    EXPECT_EQ(Configured(false), "10.0.0.1;");
}

TEST_F(AddrConfigTest, PortsAreSetInPlaceAndWrittenByGetAddrList)
{
    ASSERT_EQ(config.SetIPList("10.0.0.1;10.0.0.2", ADDRCONFIG_MODE_REPLACE), S_OK);
    EXPECT_EQ(config.SetAddr("10.0.0.1", 8080, ADDRCONFIG_MODE_ADD), S_OK);
    EXPECT_EQ(Configured(true), "10.0.0.1:8080;10.0.0.2;");
    EXPECT_EQ(Configured(false), "10.0.0.1;10.0.0.2;");
    EXPECT_EQ(config.SetIPList("10.0.0.1", ADDRCONFIG_MODE_ADD), S_OK);
    EXPECT_EQ(Configured(true), "10.0.0.1:8080;10.0.0.2;") << "adding again keeps the port";
    EXPECT_EQ(config.SetAddr("relay.example.com", 443, ADDRCONFIG_MODE_ADD), S_OK);
    EXPECT_EQ(config.SetAddr("10.0.0.2", 1, ADDRCONFIG_MODE_ADD), S_OK);
    EXPECT_EQ(Configured(true), "10.0.0.1:8080;10.0.0.2:1;relay.example.com:443;");
    EXPECT_EQ(config.SetAddr("10.7.7.7", 9, ADDRCONFIG_MODE_REMOVE), S_OK);
    // The entry was stored with port 8080 and is removed with port 0, so removal matches on the
    // address alone.
    EXPECT_EQ(config.SetAddr("10.0.0.1", 0, ADDRCONFIG_MODE_REMOVE), S_OK);
    EXPECT_EQ(Configured(true), "10.0.0.2:1;relay.example.com:443;");
    EXPECT_EQ(config.SetAddr("10.5.5.5", 5000, ADDRCONFIG_MODE_REPLACE), S_OK);
    EXPECT_EQ(Configured(true), "10.5.5.5:5000;");
}

TEST_F(AddrConfigTest, SetAddrRefusesBadArguments)
{
    EXPECT_EQ(config.SetAddr(nullptr, 1, ADDRCONFIG_MODE_ADD), E_POINTER);
    EXPECT_EQ(config.SetAddr("", 1, ADDRCONFIG_MODE_ADD), E_INVALIDARG);
    EXPECT_EQ(config.SetAddr("localhost", 1, ADDRCONFIG_MODE_ADD), E_INVALIDARG);
    EXPECT_EQ(config.SetAddr("10.0.0.1", 1, 7), E_INVALIDARG);
    EXPECT_EQ(Configured(true), "");
}

TEST_F(AddrConfigTest, SmallBuffersSkipEntriesThatDoNotFit)
{
    ASSERT_EQ(config.SetIPList("a-rather-long-host.example.com;b.cc", ADDRCONFIG_MODE_REPLACE), S_OK);
    // Room for the local part, "b.cc;" and the terminator, not for the long name.
    const uint32_t capacity = static_cast<uint32_t>(local.size() + 6);
    // "b.cc;" takes 5 bytes and the NUL one, hence the 6. The long name stands first, so skipping
    // it must not end the writing.
    EXPECT_EQ(List(config, false, capacity), local + "b.cc;");
    EXPECT_EQ(List(config, false, capacity - 1), local) << "an entry needs room for ';' and NUL";
    EXPECT_EQ(List(config, true, 1), "");
    EXPECT_EQ(List(config, false, 1), "");

    char untouched = '#';
    EXPECT_EQ(config.GetAddrList(&untouched, 0), S_OK);
    EXPECT_EQ(untouched, '#') << "no room even for the terminator";
    EXPECT_EQ(config.GetAddrList(nullptr, 16), E_POINTER);
    EXPECT_EQ(config.GetIPList(nullptr, 16), E_POINTER);
}

TEST_F(AddrConfigTest, LongAddressesAreWrittenWhole)
{
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "segment.";
    name += "example.com";
    // 40 times 8 characters plus 11 gives 331.
    ASSERT_GT(name.size(), 300u);
    ASSERT_EQ(config.SetAddr(name.c_str(), 65535, ADDRCONFIG_MODE_REPLACE), S_OK);
    EXPECT_EQ(Configured(true), name + ":65535;");
}

// The local list is checked against getifaddrs, an independent view of the same interfaces.
TEST_F(AddrConfigTest, LocalAddressesAreTheInterfacesWithoutLoopback)
{
    ASSERT_TRUE(config.InitIPList());
    std::set<std::string> expected;
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    for (ifaddrs* i = interfaces; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof(text));
        if (std::string(text) != "127.0.0.1")
            expected.insert(text);
    }
    freeifaddrs(interfaces);
    const std::vector<std::string> got = Split(List(config, false));
    // Comparing sets ignores order and duplicates.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    for (const std::string& address : got)
    {
        in_addr parsed;
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    }
}

TEST(AddrConfigComponent, HandsOutIPConfigAndAcceptsAddressTexts)
{
    CountingOuter outer;
    CAddrConfig config(&outer);
    void* out = nullptr;
    ASSERT_EQ(config.NonDelegatingQueryInterface(IID_IIPConfig, &out), S_OK);
    // The void pointer must be exactly the IIPConfig base, because it is cast straight back to
    // that type below.
    EXPECT_EQ(out, static_cast<IIPConfig*>(&config));
    EXPECT_EQ(outer.refs, 1u);
    static_cast<IIPConfig*>(out)->Release();
    EXPECT_EQ(outer.refs, 0u);
    IAddrConfig* second = &config;
    second->AddRef();
    EXPECT_EQ(outer.refs, 1u) << "the second interface delegates to the same owner";
    second->Release();
    EXPECT_EQ(config.NonDelegatingQueryInterface(IID_IIPConfig, nullptr), E_POINTER);

    EXPECT_TRUE(CAddrConfig::IsAcceptedAddress("192.168.1.1"));
    EXPECT_TRUE(CAddrConfig::IsAcceptedAddress("intranet.local"));
    EXPECT_TRUE(CAddrConfig::IsAcceptedAddress("255.255.255.255")) << "dotted, so accepted";
    EXPECT_FALSE(CAddrConfig::IsAcceptedAddress("intranet"));
    EXPECT_FALSE(CAddrConfig::IsAcceptedAddress(""));
}
