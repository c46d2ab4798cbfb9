/*
 * Holds the negotiated state of one connection. The version text gathers in m_verStr over repeated
 * readVersion calls, and setEncodings reduces the viewer's list to flags, levels and one current
 * encoding. Each setEncodings call starts from defaults, so no flag or level of an earlier list
 * survives.
 */
#include "WVncMP/rfb/messages/ConnParams.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <cstdio>

namespace rfb {

bool ConnParams::readVersion(rdr::InStream* is, bool* done)
{
    // Once all 12 bytes are in, a further call fails without touching the stream or *done.
    if (m_nVerStrPos >= kVersionLength)
        return false;
    // Only what has arrived is taken, so a version split over several blocks completes later.
    while (m_nVerStrPos < kVersionLength && is->check(1, 1, false))
        m_verStr[m_nVerStrPos++] = static_cast<char>(is->readU8());

    if (m_nVerStrPos < kVersionLength) {
        *done = false;
        return true;
    }
    *done = true;
    m_verStr[kVersionLength] = 0;
    // "RFB 003.008" gives 3 and 8. On a text that does not parse, the result is false although
    // *done is already true.
    return std::sscanf(m_verStr, "RFB %03d.%03d\n", &majorVersion, &minorVersion) == 2;
}

void ConnParams::writeVersion(rdr::OutStream* os)
{
    char str[kVersionLength + 1];
    // Three digits each, whatever the numbers hold, so the text is always 12 bytes.
    std::snprintf(str, sizeof(str), "RFB %03u.%03u\n", static_cast<unsigned>(majorVersion) % 1000u,
                  static_cast<unsigned>(minorVersion) % 1000u);
    // The buffer's 13th byte holds the terminator, which is not sent.
    os->writeBytes(str, kVersionLength);
    os->flush();
}

void ConnParams::setPF(const PixelFormat& pf)
{
    m_pf = pf;
    if (pf.bpp != 8 && pf.bpp != 16 && pf.bpp != 32)
        throw rdr::Exception("setPF: not 8, 16 or 32 bpp?");
}

void ConnParams::setEncodings(int nEncodings, const int32_t* encodings)
{
    if (nEncodings < 0)
        nEncodings = 0;
    // The vector never shrinks, so entries past m_nEncodings may remain from a longer list; read
    // it only up to that count.
    if (static_cast<size_t>(nEncodings) > m_encodings.size())
        m_encodings.resize(nEncodings);
    m_nEncodings = nEncodings;
    useCopyRect = false;
    supportsLocalCursor = false;
    supportsDesktopResize = false;
    supportsLastRect = false;
    compressLevel = -1;
    qualityLevel = -1;
    // Raw stays in force when no listed encoding has an encoder.
    m_nCurrentEncoding = encodingRaw;

    // Walked backwards so that the earliest usable encoding in the viewer's list wins.
    for (int i = nEncodings - 1; i >= 0; i--) {
        // For the list 5, 2, 0, all with encoders, the loop picks 0, then 2, then 5, and 5
        // remains. The same overwriting lets the earliest compression and quality levels win.
        // CopyRect just sets its flag and is never the current encoding.
        const int32_t e = encodings[i];
        m_encodings[i] = e;
        if (e == pseudoEncodingCursor)
            supportsLocalCursor = true;
        else if (e == pseudoEncodingDesktopSize)
            supportsDesktopResize = true;
        else if (e == pseudoEncodingLastRect)
            supportsLastRect = true;
        else if (e >= pseudoEncodingCompressLevel0 && e <= pseudoEncodingCompressLevel9)
            compressLevel = e - pseudoEncodingCompressLevel0;
        else if (e >= pseudoEncodingQualityLevel0 && e <= pseudoEncodingQualityLevel9)
            qualityLevel = e - pseudoEncodingQualityLevel0;
        else if (e == encodingCopyRect)
            useCopyRect = true;
        else if (e >= 0 && e <= encodingMax && Encoder::supported(e))
            m_nCurrentEncoding = e;
    }
}

} // namespace rfb
