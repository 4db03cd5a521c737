#include "frame/series_loader.h"

#include "app/general_exception.h"
#include "frame/frame.h"

#include <QRegularExpression>

#include <vector>

namespace {

// The text after "<module> - <line> : ".
QString messageText(const QString &message)
{
    static const QRegularExpression prefix(QStringLiteral("^\\w+ - \\d+ : "));
    const QRegularExpressionMatch match = prefix.match(message);
    return match.hasMatch() ? message.mid(match.capturedLength()) : message;
}

// The names of `frame`, at most `shown` of them, then an ellipsis.
QString someNames(const Frame &frame, int shown = 4)
{
    QStringList names;
    for (int i = 0; i < frame.conceptCount() && i < shown; ++i)
        names << frame.conceptName(i);
    if (frame.conceptCount() > shown)
        names << QStringLiteral("\u2026");
    return names.join(QStringLiteral(", "));
}

QString conceptWord(int count)
{
    return count == 1 ? QStringLiteral("1 concept") : QStringLiteral("%1 concepts").arg(count);
}

} // namespace

QString explainLoadFailure(const QString &message)
{
    const QString text = messageText(message);
    QRegularExpressionMatch m;
    auto matches = [&](const char *pattern) {
        const QRegularExpression expression(QString::fromLatin1(pattern),
                                            QRegularExpression::DotMatchesEverythingOption);
        m = expression.match(text);
        return m.hasMatch();
    };
    const QString labelled =
            QStringLiteral("The first line holds names, but the file is not a well-formed "
                           "labelled file: ");

    if (matches("^Failed to open file \\["))
        return QStringLiteral("The file could not be opened: it is missing, unreadable, or not "
                              "a regular file.");
    if (matches("^File \\[.*\\] is too large to load$"))
        return QStringLiteral("The file is too large to load into memory.");
    if (matches("^Line \\[(\\d+)\\] has invalid concept count$"))
        return QStringLiteral("Line %1 (counting only non-blank lines) does not have one value "
                              "per line of the file: a file of N non-blank lines needs N values, "
                              "separated by commas, on every line.")
            .arg(m.captured(1));
    if (matches("^value at line \\[(\\d+)\\] index \\[(\\d+)\\] isn't a valid float$")) {
        QString words = QStringLiteral("Value %1 on line %2 (counting only non-blank lines) is "
                                       "not a number, or is beyond the single-precision range.")
                            .arg(m.captured(2), m.captured(1));
        if (m.captured(1) == QLatin1String("1"))
            words += QStringLiteral(" The file is read as numbers only; a first line of names "
                                    "is read as names only when its first field is empty or "
                                    "quoted, or none of its fields is a number.");
        return words;
    }
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: field \\[(\\d+)\\] opens a quote that "
                "the line does not close$"))
        return labelled + QStringLiteral("field %2 of line %1 opens a double quote that is not "
                                         "closed on that line.")
                              .arg(m.captured(1), m.captured(2));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: field \\[(\\d+)\\] has text after its "
                "closing quote$"))
        return labelled + QStringLiteral("field %2 of line %1 goes on after its closing quote.")
                              .arg(m.captured(1), m.captured(2));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: the header is followed by no "
                "data line$"))
        return labelled + QStringLiteral("line %1 holds names, but no line of numbers follows "
                                         "it.")
                              .arg(m.captured(1));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: the header has \\[(\\d+)\\] fields; "
                "\\[(\\d+)\\] data lines need"))
        return labelled + QStringLiteral("line %1 holds %2 fields, but the %3 lines of numbers "
                                         "below it need %3 names, or an empty corner and %3 "
                                         "names.")
                              .arg(m.captured(1), m.captured(2), m.captured(3));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: header field \\[(\\d+)\\] is an empty "
                "name$"))
        return labelled + QStringLiteral("name %2 on line %1 is empty; every concept needs a "
                                         "name.")
                              .arg(m.captured(1), m.captured(2));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: header field \\[(\\d+)\\] repeats the "
                "name \\[(.*)\\] of field \\[(\\d+)\\]$"))
        return labelled + QStringLiteral("the name \"%3\" appears twice on line %1 (fields %4 "
                                         "and %2); every concept needs its own name.")
                              .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\] has \\[(\\d+)\\] fields; expected "
                "\\[(\\d+)\\] numbers, or a row name"))
        return labelled + QStringLiteral("line %1 has %2 fields; with %3 concepts every line "
                                         "needs %3 values, or a row name and %3 values.")
                              .arg(m.captured(1), m.captured(2), m.captured(3));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\] has \\[(\\d+)\\] fields; expected a row "
                "name and \\[(\\d+)\\] numbers"))
        return labelled + QStringLiteral("line %1 has %2 fields; like the first line of values, "
                                         "every line needs a row name and %3 values.")
                              .arg(m.captured(1), m.captured(2), m.captured(3));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\] has \\[(\\d+)\\] fields; expected "
                "\\[(\\d+)\\] numbers, as"))
        return labelled + QStringLiteral("line %1 has %2 fields; like the first line of values, "
                                         "every line needs %3 values.")
                              .arg(m.captured(1), m.captured(2), m.captured(3));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: row name \\[(.*)\\] differs from "
                "column name \\[(.*)\\]$"))
        return labelled + QStringLiteral("line %1 is named \"%2\", but the column in the same "
                                         "place is \"%3\"; row names must follow the column "
                                         "names in order.")
                              .arg(m.captured(1), m.captured(2), m.captured(3));
    if (matches("^File \\[.*\\] file line \\[(\\d+)\\]: value \\[(\\d+)\\] \\(column "
                "\\[(.*)\\]\\) isn't a valid float$"))
        return labelled + QStringLiteral("value %2 on line %1 (column \"%3\") is not a number, "
                                         "or is beyond the single-precision range.")
                              .arg(m.captured(1), m.captured(2), m.captured(3));
    return QStringLiteral("The file could not be read as a frame.");
}

QString explainIncompatible(const Frame &first, const Frame &frame)
{
    return QStringLiteral("Its concepts differ from the first frame's (%1: %2 (%3); %4: %5 "
                          "(%6)); every frame of a series needs the same concept names in the "
                          "same order.")
        .arg(first.name(), conceptWord(first.conceptCount()), someNames(first), frame.name(),
             conceptWord(frame.conceptCount()), someNames(frame));
}

SeriesLoad loadSeries(const QStringList &paths, const SeriesProgress &progress,
                      const SeriesFailureHandler &onFailure)
{
    SeriesLoad result;
    const int total = int(paths.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            result.cancelled = true;
            return result;
        }
        const QString &path = paths[i];
        std::unique_ptr<Frame> frame(new Frame());
        SeriesFailure failure;
        bool loaded = false;
        try {
            frame->load(path);
            loaded = true;
            if (!result.frames.empty())
                result.frames.front()->checkCompatible(*frame);
            result.frames.push_back(std::move(frame));
            continue;
        } catch (const GeneralException &e) {
            failure.path = path;
            failure.message = QString::fromUtf8(e.message());
            // A frame that loaded failed the compatibility check.
            failure.explanation = loaded
                    ? explainIncompatible(*result.frames.front(), *frame)
                    : explainLoadFailure(failure.message);
        }
        result.failures.push_back(failure);
        if (onFailure)
            onFailure(result.failures.back());
    }
    if (progress)
        progress(total, total);
    return result;
}
