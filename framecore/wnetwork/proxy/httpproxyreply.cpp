/*
 * Reads the status line and headers of a proxy's reply into the members that the accessors report.
 * Parse resets the object, checks the status line, then splits the rest at CRLF and hands each
 * name and value to ParseHeader, which passes Proxy-Authenticate values on to ParseChallenges. The
 * NTLM challenge is kept as a view into the caller's text, so that text must outlive its use. Only
 * a bad status line or a Content-Length that is unusable or contradictory fails the parse; lines
 * without a colon and unknown headers are skipped.
 */
#include "wnetwork/proxy/httpproxyreply.h"

#include <cctype>

namespace WNET_NETWORK {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // tolower is defined only for EOF and unsigned char values, hence the casts: a header byte
    // above 127 is negative where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool ContainsTokenNoCase(std::string_view text, std::string_view token)
{
    // Matches at any offset, so "close" is found in "foo, Close" without splitting the list. The
    // sum in the bound, in place of a subtraction, keeps a text shorter than the token from
    // wrapping around.
    for (size_t i = 0; i + token.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, token.size()), token))
            return true;
    return false;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsTokenChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
           c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' || c == '*' ||
           c == '+' || c == '^' || c == '`' || c == '|' || c == '~';
}

bool IsBase64Char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=';
}

} // namespace

bool CHttpProxyReply::Parse(std::string_view head, const char** error)
{
    *this = CHttpProxyReply();
    size_t lineEnd = head.find("\r\n");
    if (lineEnd == std::string_view::npos || !ParseStatusLine(head.substr(0, lineEnd)))
    {
        *error = "reply does not start with an HTTP status line";
        return false;
    }
    // HTTP/1.0 closes after a reply by default, so the version sets the starting value before a
    // Connection header in the loop can override it.
    m_closes = m_http10;
    size_t pos = lineEnd + 2;
    while (pos < head.size())
    {
        // A last line without CRLF runs to the end of head; pos then lands beyond head.size() and
        // the loop ends.
        lineEnd = head.find("\r\n", pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = head.size();
        const std::string_view line = head.substr(pos, lineEnd - pos);
        pos = lineEnd + 2;
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue; // not a header; nothing in it is relied on
        if (!ParseHeader(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)), error))
            return false;
    }
    return true;
}

// Works on fixed positions: in "HTTP/1.1 407 Denied" the version sits at 5 to 7 and the code at 9
// to 11, which the minimum of 12 characters makes readable. The members are written only once the
// whole line has passed.
bool CHttpProxyReply::ParseStatusLine(std::string_view line)
{
    // "HTTP/" major "." minor SP 3DIGIT [SP reason]
    if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || line[8] != ' ')
        return false;
    if (!std::isdigit(static_cast<unsigned char>(line[5])) || line[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(line[7])))
        return false;
    int status = 0;
    for (size_t i = 9; i < 12; ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(line[i])))
            return false;
        status = status * 10 + (line[i] - '0');
    }
    // Refuses a fourth digit: "HTTP/1.1 2000" must not be read as status 200.
    if (line.size() > 12 && line[12] != ' ')
        return false;
    m_status = status;
    m_http10 = line.substr(5, 3) == "1.0";
    return true;
}

bool CHttpProxyReply::ParseHeader(std::string_view name, std::string_view value,
                                  const char** error)
{
    if (EqualNoCase(name, "Proxy-Authenticate"))
        ParseChallenges(value);
    else if (EqualNoCase(name, "Content-Length"))
    {
        uint64_t length = 0;
        // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits.
        if (value.empty() || value.size() > 18)
        {
            *error = "reply has an unusable Content-Length";
            return false;
        }
        for (char c : value)
        {
            if (!std::isdigit(static_cast<unsigned char>(c)))
            {
                *error = "reply has an unusable Content-Length";
                return false;
            }
            length = length * 10 + static_cast<uint64_t>(c - '0');
        }
        // A repeated header with the same value is accepted; two different lengths would leave the
        // end of the body undecided.
        if (m_hasContentLength && length != m_contentLength)
        {
            *error = "reply has conflicting Content-Length headers";
            return false;
        }
        m_hasContentLength = true;
        m_contentLength = length;
    }
    else if (EqualNoCase(name, "Transfer-Encoding"))
        m_chunked = ContainsTokenNoCase(value, "chunked");
    else if (EqualNoCase(name, "Connection") || EqualNoCase(name, "Proxy-Connection"))
    {
        // "close" wins when a value names both; a value with neither leaves the default from the
        // version in place.
        if (ContainsTokenNoCase(value, "close"))
            m_closes = true;
        else if (ContainsTokenNoCase(value, "keep-alive"))
            m_closes = false;
    }
    return true;
}

// A header value holds one or more challenges: a scheme token, then a token68 or parameters.
// Scheme names are case-insensitive; quoted parameter values are skipped.
void CHttpProxyReply::ParseChallenges(std::string_view value)
{
    // In 'Basic realm="a, NTLM", NTLM' the first token is a scheme, realm is a parameter, the
    // quoted text is skipped with its comma, and the comma behind it makes the last token a scheme
    // again.
    size_t pos = 0;
    bool atChallengeStart = true;
    while (pos < value.size())
    {
        const char c = value[pos];
        if (c == '"')
        {
            // A backslash skips the next character too, so an escaped quote does not end the
            // string. pos may step past the end here, which is why each loop compares it with the
            // size before reading.
            ++pos;
            while (pos < value.size() && value[pos] != '"')
                pos += value[pos] == '\\' ? 2 : 1;
            ++pos;
            continue;
        }
        if (c == ',')
        {
            atChallengeStart = true;
            ++pos;
            continue;
        }
        if (!IsTokenChar(c))
        {
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < value.size() && IsTokenChar(value[end]))
            ++end;
        const std::string_view token = value.substr(pos, end - pos);
        // A token followed by "=" is a parameter name, not a scheme.
        const bool isParameter = end < value.size() && value[end] == '=';
        if (atChallengeStart && !isParameter)
        {
            atChallengeStart = false;
            if (EqualNoCase(token, "NTLM"))
            {
                m_offersNtlm = true;
                size_t start = end;
                while (start < value.size() && value[start] == ' ')
                    ++start;
                size_t stop = start;
                while (stop < value.size() && IsBase64Char(value[stop]))
                    ++stop;
                // The first token found is kept, also across repeated headers. A bare "NTLM" has
                // stop equal to start and only sets the offer flag.
                if (stop > start && m_ntlmChallenge.empty())
                    m_ntlmChallenge = value.substr(start, stop - start);
                end = stop;
            }
            else if (EqualNoCase(token, "Basic"))
                m_offersBasic = true;
        }
        pos = end;
    }
}

} // namespace WNET_NETWORK
