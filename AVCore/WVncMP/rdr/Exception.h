// Exceptions of the RFB library: every protocol, parameter and stream error is one of these.
#pragma once

namespace rdr {

class Exception
{
public:
    static constexpr int kMaxLength = 255;

    explicit Exception(const char* message = nullptr);
    virtual ~Exception() = default;

    const char* str() const { return m_szMessage; }

protected:
    // Appends as much of text as the 255-character limit allows.
    void append(const char* text);

private:
    char m_szMessage[kMaxLength + 1];
};

// A failed system call; the message ends in ": <system text> (<errno>)".
class SystemException : public Exception
{
public:
    SystemException(const char* message, int error);
    int err() const { return m_nErr; }

private:
    int m_nErr;
};

class TimedOut : public Exception
{
public:
    explicit TimedOut(const char* message = "Timed out") : Exception(message) {}
};

// End of input: the stream cannot supply the bytes a reader needs.
class EndOfStream : public Exception
{
public:
    explicit EndOfStream(const char* message = "End of stream") : Exception(message) {}
};

// A stream in message mode (FdInStream::setMessageMode) lacks bytes that have not arrived yet.
class WouldBlock : public Exception
{
public:
    explicit WouldBlock(const char* message = "Message incomplete") : Exception(message) {}
};

class BadDataException : public Exception
{
public:
    explicit BadDataException(const char* message = "Bad data") : Exception(message) {}
};

} // namespace rdr
