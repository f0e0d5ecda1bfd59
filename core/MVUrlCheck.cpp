// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: Movrel developers
#include "core/MVUrlCheck.h"

#include "platform/MVText.h"

#include <arpa/inet.h>

namespace mv
{

namespace
{

// Tells why a complete URL cannot be fetched, as a short phrase for a message, or gives an empty
// string when no test fails. The text is taken from left to right: blanks, scheme, then the
// authority, which is split into host and port. Host names and ports have a helper each, while an
// address in square brackets is tested by inet_pton. The first problem found is returned, and no
// name is looked up.
constexpr size_t MaxHostChars = 253;
constexpr size_t MaxLabelChars = 63;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string hostNameProblem(const std::string &host)
{
    if (host.empty())
        return "no host";
    if (host.size() > MaxHostChars)
        return "the host name is too long";
    // Labels of letters, digits, "-" and "_" (bytes above 127 for names in other scripts),
    // separated by single dots; one final dot is allowed.
    const std::string name = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    size_t label = 0;
    // Runs one step past the end, so that the last label is closed by the same test as those
    // before a dot. "a..b" fails at the second dot with label 0, and a host of "." fails because
    // its name is empty.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '.') {
            if (label == 0)
                return "an empty part in the host name";
            label = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool allowed = c >= 0x80 || isDigit(char(c)) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                             || c == '-' || c == '_';
        if (!allowed)
            return std::string("the character \"") + char(c) + "\" in the host name";
        if (++label > MaxLabelChars)
            return "a part of the host name is too long";
    }
    return {};
}

std::string portProblem(const std::string &port)
{
    if (port.empty() || port.size() > 5)
        return "a port that is no number from 1 to 65535";
    for (char c : port)
        if (!isDigit(c))
            return "a port that is no number from 1 to 65535";
    // At most five digits get here, so stol cannot overflow: 99999 is the highest value and fails
    // the range, while "00080" passes as 80.
    const long value = std::stol(port);
    return value >= 1 && value <= 65535 ? std::string() : "a port that is no number from 1 to 65535";
}

} // namespace

std::string urlProblem(const std::string &url, const UrlCheckOptions &options)
{
    // The cast keeps bytes from 0x80 up from counting as negative, and so as blanks, where char is
    // signed.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return "a blank or a control character";
    const size_t sep = url.find("://");
    if (sep == std::string::npos)
        return "no scheme";
    const std::string scheme = lowerCase(url.substr(0, sep));
    if (scheme != "http" && !(scheme == "https" && options.allowHttps))
        return "the scheme " + scheme + ":// cannot be fetched";
    const size_t start = sep + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A user name and password before "@" are the site's business, not the host's.
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host, port;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return "an IPv6 address without its \"]\"";
        host = authority.substr(1, close - 1);
        in6_addr address {};
        if (::inet_pton(AF_INET6, host.c_str(), &address) != 1)
            return "no IPv6 address between \"[\" and \"]\"";
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return "text after the IPv6 address";
        // The colon alone decides: "[::1]:" has a port, an empty one, which portProblem turns
        // down.
        hasPort = !rest.empty();
        port = hasPort ? rest.substr(1) : std::string();
    } else {
        // Splits at the first colon, so in "a:1:2" the port is "1:2" and fails as no number. An
        // IPv6 address without brackets fails too: "::1" leaves an empty host.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        hasPort = colon != std::string::npos;
        port = hasPort ? authority.substr(colon + 1) : std::string();
        if (const std::string problem = hostNameProblem(host); !problem.empty())
            return problem;
    }
    if (hasPort)
        return portProblem(port);
    return {};
}

} // namespace mv
