#pragma once

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

// The program's only exception type. It derives privately from std::exception,
// so a handler for std::exception does not catch it: every handler names
// GeneralException itself.
class GeneralException : private std::exception
{
public:
    explicit GeneralException(const char *text);
    ~GeneralException() override;

    // The message text, valid while the exception lives.
    virtual const char *message() const;

private:
    std::string text;
};

// The text of a raised message after its "module - line : " origin, for
// people to read; a message of another shape is returned whole.
const char *messageWithoutOrigin(const char *message);

namespace corvane_detail {

constexpr int raiseBufferSize = 2048;

// Held while a site's buffers are filled and read: files are read on several
// threads, and two of them may fail at one site at once.
std::mutex &raiseBuffersLock();

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif

// One instantiation per raising site (Site is the type of a lambda written at
// the site), so every site owns its two static buffers.
template <typename Site, typename... Args>
[[noreturn]] void raiseAt(Site, const char *module, int line, const char *messageFormat,
                          Args... arguments)
{
    static char combinedFormat[raiseBufferSize];
    static char message[raiseBufferSize];
    std::string finished;
    {
        const std::lock_guard<std::mutex> lock(raiseBuffersLock());
        // Step 1: the message format is copied in as text, its directives untouched.
        std::snprintf(combinedFormat, sizeof combinedFormat, "%s - %d : %s", module, line,
                      messageFormat);
        // Step 2: the combined text is the format; only the caller's arguments are
        // filled in, so a '%' inside an argument value stays plain text.
        std::snprintf(message, sizeof message, combinedFormat, arguments...);
        finished = message;
    }
    throw GeneralException(finished.c_str());
}

// The same two steps, handing the finished message to `thrower`, which
// throws an exception of its own (a GeneralException or a type derived
// from it).
template <typename Site, typename Thrower, typename... Args>
[[noreturn]] void raiseThroughAt(Site, const Thrower &thrower, const char *module, int line,
                                 const char *messageFormat, Args... arguments)
{
    static char combinedFormat[raiseBufferSize];
    static char message[raiseBufferSize];
    std::string finished;
    {
        const std::lock_guard<std::mutex> lock(raiseBuffersLock());
        std::snprintf(combinedFormat, sizeof combinedFormat, "%s - %d : %s", module, line,
                      messageFormat);
        std::snprintf(message, sizeof message, combinedFormat, arguments...);
        finished = message;
    }
    thrower(finished.c_str());
    throw GeneralException(finished.c_str());
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

} // namespace corvane_detail

// Raises a GeneralException whose message reads "module - line : message",
// with the message format's directives (%d takes an int, %s a NUL-terminated
// 8-bit string) filled from the arguments; each formatting step keeps at most
// 2047 characters.
#define throwGeneralException(module, line, ...)                                                   \
    ::corvane_detail::raiseAt([] {}, (module), static_cast<int>(line), __VA_ARGS__)

// throwGeneralException, with the finished message handed to `thrower`
// (a callable taking the const char * message), which throws.
#define throwGeneralExceptionThrough(thrower, module, line, ...)                                   \
    ::corvane_detail::raiseThroughAt([] {}, (thrower), (module), static_cast<int>(line),           \
                                     __VA_ARGS__)
