// A client session that speaks through the client's own conference codec and value functions,
// so that the testbed's servers are checked against the far end they serve.
#pragma once

#include "BareClient.h"

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfXmlMsg.h"

#include <functional>
#include <memory>
#include <string>

namespace testbedtest {

// One received event: a command the codec parsed, or the bare event code.
struct Received
{
    uint32_t event = 0;  // 0 when nothing came in time
    std::unique_ptr<tinyxml2::XMLDocument> doc;
    tinyxml2::XMLElement* cmd = nullptr; // null unless the codec parsed a command
    uint16_t id = 0;
    std::vector<uint8_t> payload; // as it came, for the client's reader

    int32_t Int(const char* name, int32_t absent = -99) const
    {
        int32_t value = absent;
        XmlMsg_GetValInt(cmd, name, &value);
        return value;
    }
    std::string Text(const char* name) const
    {
        const char* value = XmlMsg_GetValString(cmd, name, nullptr, 0);
        return value ? value : "(absent)";
    }
};

class CodecClient
{
public:
    CodecClient(IComponentFactory* factory, const std::string& link, uint16_t app) : m_session(factory)
    {
        m_session.Open(link, app);
        m_created = m_session.Next().first == SESSION_EVENT_CREATED;
    }
    bool Created() const { return m_created; }
    BareClient& Session() { return m_session; }

    // Builds one command with the client's value functions and sends it as the client would.
    void Send(uint16_t id, const char* ver, const std::function<void(tinyxml2::XMLElement*)>& fill = {})
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, id, ver);
        if (fill)
            fill(cmd);
        tinyxml2::XMLPrinter printer(nullptr, true);
        doc.Print(&printer);
        const uint8_t* payload = nullptr;
        uint32_t length = 0;
        if (m_codec.PackMsg(printer.CStr(), static_cast<uint32_t>(printer.CStrSize() - 1), &payload, &length))
            m_session.Send(std::vector<uint8_t>(payload, payload + length));
    }

    void SendRaw(const std::vector<uint8_t>& payload) { m_session.Send(payload); }

    Received Next(std::chrono::milliseconds wait = 10s)
    {
        auto [event, payload] = m_session.Next(wait);
        Received received;
        received.event = event;
        if (event != SESSION_EVENT_DATA)
            return received;
        received.payload = payload;
        received.doc = std::make_unique<tinyxml2::XMLDocument>();
        received.cmd = m_codec.ParseMsg(payload.data(), static_cast<uint32_t>(payload.size()), received.doc.get());
        if (received.cmd)
            XmlMsg_GetCmdID(received.cmd, &received.id);
        return received;
    }

private:
    BareClient m_session;
    ConfMsgCodec m_codec;
    bool m_created = false;
};

// The application the room server's sessions are registered under (a preset's default).
inline constexpr uint16_t kRoomApp = 12;

} // namespace testbedtest
