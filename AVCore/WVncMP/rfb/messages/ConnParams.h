// What one side of an RFB connection knows about the session: protocol version, framebuffer
// size, pixel format, desktop name, and the encodings and pseudo-encodings the viewer asked
// for, with the encoding the server will use.
#pragma once

#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rdr {
class InStream;
class OutStream;
} // namespace rdr

namespace rfb {

class ConnParams
{
public:
    // "RFB xxx.yyy\n".
    static constexpr int kVersionLength = 12;

    ConnParams() = default;

    // Reads the 12-byte "RFB xxx.yyy\n" text from what the window holds, across calls. False
    // when the text was already complete before the call or does not parse; otherwise *done
    // tells whether all 12 bytes are in (and the version numbers are set).
    bool readVersion(rdr::InStream* is, bool* done);
    // Writes this side's version as "RFB %03d.%03d\n" and flushes.
    void writeVersion(rdr::OutStream* os);

    // Part of the version text has been read and the rest is awaited.
    bool versionIncomplete() const { return m_nVerStrPos > 0 && m_nVerStrPos < kVersionLength; }

    bool beforeVersion(int major, int minor) const
    {
        return majorVersion < major || (majorVersion == major && minorVersion < minor);
    }

    const PixelFormat& pf() const { return m_pf; }
    // Stores the format, then throws rdr::Exception "setPF: not 8, 16 or 32 bpp?" for other
    // pixel sizes (the format stays stored).
    void setPF(const PixelFormat& pf);

    const char* name() const { return m_name.c_str(); }
    void setName(const char* name) { m_name = name ? name : ""; }

    int nEncodings() const { return m_nEncodings; }
    const int32_t* encodings() const { return m_encodings.data(); }
    // Takes the viewer's list: sets the pseudo-encoding flags and picks as current encoding
    // the earliest listed number 0..255 that has an encoder.
    void setEncodings(int nEncodings, const int32_t* encodings);
    int currentEncoding() const { return m_nCurrentEncoding; }

    int majorVersion = 0;
    int minorVersion = 0;
    int width = 0;
    int height = 0;
    bool useCopyRect = false;
    bool supportsLocalCursor = false;
    bool supportsDesktopResize = true;
    // The viewer announced the last-rectangle pseudo-encoding: only then may an update carry
    // the unknown rectangle count.
    bool supportsLastRect = false;
    // The Tight levels the viewer announced (0..9), -1 when it announced none; the earliest
    // in its list wins.
    int compressLevel = -1;
    int qualityLevel = -1;

private:
    PixelFormat m_pf;
    std::string m_name;
    int m_nEncodings = 0;
    std::vector<int32_t> m_encodings;
    int m_nCurrentEncoding = 0;
    char m_verStr[13] = {};
    int m_nVerStrPos = 0;
};

} // namespace rfb
