#pragma once

#include "app/general_exception.h"

#include <QRegularExpression>
#include <QString>

// Runs `call` and returns the message of the GeneralException it raises, or
// the null string when it raises nothing.
template <typename Call>
QString raisedMessage(Call &&call)
{
    try {
        call();
    } catch (const GeneralException &e) {
        return QString::fromUtf8(e.message());
    }
    return QString();
}

// The text of a message after "<module> - <line> : ", so that tests do not
// depend on source lines; a message of another shape comes back in angle
// brackets, which no expected text matches.
inline QString messageText(const QString &message, const QString &module = QStringLiteral("frame"))
{
    const QRegularExpression prefix(QStringLiteral("^") + QRegularExpression::escape(module)
                                    + QStringLiteral(" - \\d+ : "));
    const QRegularExpressionMatch match = prefix.match(message);
    return match.hasMatch() ? message.mid(match.capturedLength())
                            : QStringLiteral("<") + message + QStringLiteral(">");
}

// The parts of a load warning's detailed text: the plain-words explanation,
// a blank line, then the message as raised. An explanation is never empty.
inline QString warnedExplanation(const QString &detailedText)
{
    const qsizetype split = detailedText.lastIndexOf(QStringLiteral("\n\n"));
    return split > 0 ? detailedText.left(split) : QString();
}
inline QString warnedMessage(const QString &detailedText)
{
    const qsizetype split = detailedText.lastIndexOf(QStringLiteral("\n\n"));
    return split > 0 ? detailedText.mid(split + 2)
                     : QStringLiteral("<no explanation: ") + detailedText + QStringLiteral(">");
}

// Code built with AddressSanitizer reserves address space of its own.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ADDRESS_SANITIZER 1
#endif
#endif
