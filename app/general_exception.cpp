/*
 * Holds the exception's text, the one lock shared by the raising sites, and the scan that strips a
 * message's origin.
 */
#include "app/general_exception.h"

#include <cstring>

GeneralException::GeneralException(const char *text)
    : text(text)
{
}

GeneralException::~GeneralException() = default;

const char *GeneralException::message() const
{
    return text.c_str();
}

std::mutex &corvane_detail::raiseBuffersLock()
{
    static std::mutex lock;
    return lock;
}

const char *messageWithoutOrigin(const char *message)
{
    // module: letters, digits and '_'; then " - ", digits, " : ".
    const char *p = message;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')
           || *p == '_')
        ++p;
    if (p == message || std::strncmp(p, " - ", 3) != 0)
        return message;
    p += 3;
    const char *digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    // At least one digit is needed: "a - 12 : b" gives "b", "a - : b" comes back whole.
    if (p == digits || std::strncmp(p, " : ", 3) != 0)
        return message;
    // Points into the caller's text, not a copy.
    return p + 3;
}
