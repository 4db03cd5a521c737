#include "frame/series_loader.h"

#include "app/general_exception.h"
#include "frame/file_access.h"
#include "frame/frame.h"
#include "frame/frame_names.h"
#include "frame/labelled_text.h"

#include <QFile>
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

// `words` with each %1 to %9 replaced by that capture of `match`, in one pass,
// so that a capture holding "%2" stays as it is.
QString fillCaptures(const QString &words, const QRegularExpressionMatch &match)
{
    QString filled;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QChar c = words.at(i);
        if (c == QLatin1Char('%') && i + 1 < words.size() && words.at(i + 1).isDigit()) {
            filled += match.captured(words.at(++i).digitValue());
            continue;
        }
        filled += c;
    }
    return filled;
}

} // namespace

QString likelyCause(const QByteArray &head)
{
    struct Magic
    {
        const char *bytes;
        const char *name;
    };
    static const Magic archives[] = {
        { "PK\x03\x04", "a zip archive" },
        { "\xfd"
          "7zXZ",
          "xz data" },
        { "BZh", "bzip2 data" },
        { "\x28\xb5\x2f\xfd", "zstd data" },
        { "7z\xbc\xaf", "a 7-Zip archive" },
    };
    // A damaged gzip file's message already says what it is.
    if (head.startsWith("\x1f\x8b"))
        return QString();
    // A damaged gzip file's message already says what it is.
    if (head.startsWith("\x1f\x8b"))
        return QString();
    for (const Magic &magic : archives) {
        if (head.startsWith(magic.bytes))
            return QStringLiteral("It looks like %1; only gzip files (.gz) are decompressed: "
                                  "unpack it first.")
                .arg(QLatin1String(magic.name));
    }
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff"))
        return QStringLiteral("It looks like UTF-16 text; save it as UTF-8.");
    int control = 0;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        control += u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
    }
    if (head.contains('\0') || control * 20 > head.size())
        return QStringLiteral("It looks like binary data, not text: is it the file you meant?");

    // The first non-blank line, as far as the head holds it.
    QByteArray first;
    for (const QByteArray &line : head.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            first = line;
            break;
        }
    }
    static const QRegularExpression decimalComma(QStringLiteral("\\d,\\d"));
    if (first.contains('\t') && decimalComma.match(QString::fromLatin1(first)).hasMatch())
        return QStringLiteral("Its first line holds tabs and decimal commas; between tabs, "
                              "numbers need a decimal point (decimal commas go with semicolons).");
    if (!first.contains(',') && !first.contains('\t') && !first.contains(';')
        && first.contains('|'))
        return QStringLiteral("Its first line has \"|\" between fields; fields may be "
                              "separated by commas, tabs or semicolons.");
    static const QRegularExpression emptyField(
        QStringLiteral("(^|\\n)[ \\t]*,|,[ \\t]*(,|\\r?$|\\r?\\n)"));
    if (!isLabelledText(head) && emptyField.match(QString::fromLatin1(head)).hasMatch())
        return QStringLiteral("Some fields are empty: a file of numbers alone has no missing "
                              "values; write nan there, or start the file with a line of names, "
                              "where empty fields read as missing.");
    return QString();
}

QString explainLoadFailure(const QString &message)
{
    // Each message the readers raise, as a pattern, and its explanation: %1,
    // %2, … stand for the pattern's captures; labelled ones follow the
    // labelled opening.
    struct Explanation
    {
        const char *pattern;
        bool labelled;
        const char *words;
    };
    static const Explanation explanations[] = {
        { "^Failed to open file \\[", false,
          "The file could not be opened: it is missing, unreadable, or not a regular file." },
        { "^File \\[.*\\] is too large to load$", false,
          "The file is too large to load into memory." },
        { "^File \\[.*\\] is compressed and holds more than 4 GiB of text$", false,
          "The file is compressed with gzip and holds more than 4 GiB once decompressed; "
          "frame files are read whole, up to 4 GiB of text." },
        { "^File \\[.*\\] starts as gzip data but is damaged or cut short$", false,
          "The file starts as gzip data, but the compressed data is damaged, cut short, or "
          "followed by other bytes: it may not have been copied in full." },
        { "^Line \\[(\\d+)\\] has invalid concept count$", false,
          "Line %1 (counting only non-blank lines) does not have one value per line of the "
          "file: a file of N non-blank lines needs N values, separated by commas, on every "
          "line." },
        { "^value at line \\[1\\] index \\[(\\d+)\\] isn't a valid float$", false,
          "Value %1 on line 1 (counting only non-blank lines) is not a number, or is beyond "
          "the single-precision range. The file is read as numbers only; a first line of "
          "names is read as names only when its first field is empty or quoted, or none of "
          "its fields is a number." },
        { "^value at line \\[(\\d+)\\] index \\[(\\d+)\\] isn't a valid float$", false,
          "Value %2 on line %1 (counting only non-blank lines) is not a number, or is beyond "
          "the single-precision range." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: field \\[(\\d+)\\] opens a quote that the "
          "file does not close$",
          true, "field %2 of line %1 opens a double quote that is never closed." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: field \\[(\\d+)\\] has text after its "
          "closing quote$",
          true, "field %2 of line %1 goes on after its closing quote." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: the header is followed by no data line$", true,
          "line %1 holds names, but no line of numbers follows it." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: the header has \\[(\\d+)\\] fields; "
          "\\[(\\d+)\\] data lines need",
          true,
          "line %1 holds %2 fields, but the %3 lines of numbers below it need %3 names, or an "
          "empty corner and %3 names." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: header field \\[(\\d+)\\] is an empty name$",
          true, "name %2 on line %1 is empty; every concept needs a name." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: header field \\[(\\d+)\\] repeats the name "
          "\\[(.*)\\] of field \\[(\\d+)\\]$",
          true,
          "the name \"%3\" appears twice on line %1 (fields %4 and %2); every concept needs "
          "its own name." },
        { "^File \\[.*\\] file line \\[(\\d+)\\] has \\[(\\d+)\\] fields; expected \\[(\\d+)\\] "
          "numbers, or a row name",
          true,
          "line %1 has %2 fields; with %3 concepts every line needs %3 values, or a row name "
          "and %3 values." },
        { "^File \\[.*\\] file line \\[(\\d+)\\] has \\[(\\d+)\\] fields; expected a row name "
          "and \\[(\\d+)\\] numbers",
          true,
          "line %1 has %2 fields; like the first line of values, every line needs a row name "
          "and %3 values." },
        { "^File \\[.*\\] file line \\[(\\d+)\\] has \\[(\\d+)\\] fields; expected \\[(\\d+)\\] "
          "numbers, as",
          true,
          "line %1 has %2 fields; like the first line of values, every line needs %3 values." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: row name \\[(.*)\\] differs from column name "
          "\\[(.*)\\]$",
          true,
          "line %1 is named \"%2\", but the column in the same place is \"%3\"; row names must "
          "follow the column names in order." },
        { "^File \\[.*\\] file line \\[(\\d+)\\]: value \\[(\\d+)\\] \\(column \\[(.*)\\]\\) "
          "isn't a valid float: \\[(.*)\\]$",
          true,
          "value %2 on line %1 (column \"%3\"), \"%4\", is not a number, or is beyond the "
          "single-precision range." },
    };
    static const std::vector<QRegularExpression> expressions = [] {
        std::vector<QRegularExpression> compiled;
        for (const Explanation &explanation : explanations)
            compiled.emplace_back(QString::fromLatin1(explanation.pattern),
                                  QRegularExpression::DotMatchesEverythingOption);
        return compiled;
    }();

    const QString text = messageText(message);
    for (size_t k = 0; k < expressions.size(); ++k) {
        const QRegularExpressionMatch match = expressions[k].match(text);
        if (!match.hasMatch())
            continue;
        const Explanation &explanation = explanations[k];
        QString words = explanation.labelled
                            ? QStringLiteral("The first line holds names, but the file is not a "
                                             "well-formed labelled file: ")
                            : QString();
        return words + fillCaptures(QString::fromUtf8(explanation.words), match);
    }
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
    QStringList &loadedPaths = result.paths;
    // Every consumer sees the frames under names that tell them apart.
    const auto nameFrames = [&] {
        QStringList names;
        for (const std::unique_ptr<Frame> &frame : result.frames)
            names << frame->name();
        const QStringList distinct = distinctFrameNames(loadedPaths, names);
        for (size_t k = 0; k < result.frames.size(); ++k)
            result.frames[k]->setName(distinct[qsizetype(k)]);
    };
    const int total = int(paths.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            result.cancelled = true;
            nameFrames();
            return result;
        }
        const QString &path = paths[i];
        std::unique_ptr<Frame> frame(new Frame());
        SeriesFailure failure;
        bool loaded = false;
        try {
            // While the file is read, the progress may cancel the load too.
            if (!progress) {
                frame->load(path);
            } else if (!frame->load(path, [&] { return progress(i, total); })) {
                result.cancelled = true;
                nameFrames();
                return result;
            }
            loaded = true;
            if (!result.frames.empty())
                result.frames.front()->checkCompatible(*frame);
            result.frames.push_back(std::move(frame));
            loadedPaths << path;
            continue;
        } catch (const GeneralException &e) {
            failure.path = path;
            failure.message = QString::fromUtf8(e.message());
            // A frame that loaded failed the compatibility check.
            failure.explanation = loaded ? explainIncompatible(*result.frames.front(), *frame)
                                         : explainLoadFailure(failure.message);
            if (!loaded) {
                // What the file's first bytes suggest, when they suggest anything.
                QFile file;
                const QString cause =
                    openRegularFile(path, file) ? likelyCause(file.read(4096)) : QString();
                if (!cause.isEmpty())
                    failure.explanation += QLatin1Char(' ') + cause;
            }
        }
        result.failures.push_back(failure);
        if (onFailure)
            onFailure(result.failures.back());
    }
    nameFrames();
    if (progress)
        progress(total, total);
    return result;
}
