// Parses client-to-server messages (each read starts after the message-type byte) and calls
// the server's message handler. Message-type dispatch belongs to the protocol-version
// subclass.
#pragma once

namespace rdr {
class InStream;
}

namespace rfb {

class SMsgHandler;

class SMsgReader
{
public:
    virtual ~SMsgReader() = default;
    SMsgReader(const SMsgReader&) = delete;
    SMsgReader& operator=(const SMsgReader&) = delete;

    virtual void readClientInit() = 0;
    // Reads one whole client message.
    virtual void readMsg() = 0;

    rdr::InStream* getInStream() { return is; }

protected:
    SMsgReader(SMsgHandler* handler, rdr::InStream* is);

    virtual void readSetPixelFormat();
    virtual void readSetEncodings();
    virtual void readFramebufferUpdateRequest();
    virtual void readKeyEvent();
    virtual void readPointerEvent();
    // A text longer than the "MaxCutText" parameter is skipped and the handler not called.
    virtual void readClientCutText();

    SMsgHandler* handler;
    rdr::InStream* is;
};

} // namespace rfb
