/*
 * Turns a Session into indented JSON and back, and tells whether the frame files a session names
 * are still the ones that were saved. Writing runs from writeSessionFile through sessionText;
 * reading runs from readSessionFile through parseSession and readFileEntry, where a value that
 * breaks the format ends in damaged(), which throws, so the caller gets a complete Session or an
 * exception. Frame paths are stored relative to the session file's folder and made absolute again
 * on reading. The size and SHA-256 taken by describeSessionFile are compared later, either by
 * sessionFileChange, which reads the file itself, or by SessionFileCheck, which is fed the bytes
 * while they are loaded.
 */
#include "series/session_file.h"

#include "app/general_exception.h"
#include "distance/distance_functions.h"
#include "frame/atomic_file.h"
#include "frame/file_access.h"
#include "states/series_states.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

namespace {

const char *const moduleName = "session_file";
// Written as "format" by sessionText and compared by parseSession: a changed value would make the
// sessions already saved unreadable.
const char *const formatName = "corvane-session";

// Gives the path as bytes for a %s. The result is a temporary, so constData() may be used only
// within the same full expression, as the throwing calls here do.
QByteArray shownPath(const QString &path)
{
    return encodeFileName(path);
}

// Whether the name holds bytes that are not UTF-8 (kept as lone surrogates).
bool holdsRawBytes(const QString &name)
{
    // A valid character beyond U+FFFF is a surrogate pair in a QString and counts here too, so a
    // name with one is also stored as "path_bytes".
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); });
}

// The folder that relative frame paths start from: "/data/run/a" gives "/data/run". A relative
// session path is taken from the current directory.
QString sessionFolder(const QString &sessionPath)
{
    return QFileInfo(sessionPath).absolutePath();
}

// Being [[noreturn]], it lets callers use a value right after its check without an else branch.
// The line number it reports is its own, the same for each kind of damage, so `what` has to name
// the field at fault.
[[noreturn]] void damaged(const QString &sessionPath, const QString &what)
{
    throwGeneralException(moduleName, __LINE__, "The session file [%s] is damaged: %s",
                          shownPath(sessionPath).constData(), what.toUtf8().constData());
}

// A whole number of JSON within [low, high], or nothing.
bool wholeNumber(const QJsonValue &value, double low, double high, double &out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // The range test is negated as a whole so that a NaN fails it. 2.0 passes as whole, 2.5 does
    // not; `out` is written only on success.
    if (!(number >= low && number <= high) || std::floor(number) != number)
        return false;
    out = number;
    return true;
}

// An absent field is refused like one of a wrong type, since an undefined value is not a number.
// Both limits of int are exact in a double, so the cast cannot overflow.
int intField(const QString &sessionPath, const QJsonValue &value, const QString &what)
{
    double number = 0;
    if (!wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                     number))
        damaged(sessionPath, QStringLiteral("%1 must be a whole number").arg(what));
    return static_cast<int>(number);
}

// An absent key reads as false; a key with another type, null included, is refused.
bool boolField(const QString &sessionPath, const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        damaged(sessionPath, QStringLiteral("\"%1\" must be true or false").arg(key));
    return value.toBool();
}

// A true or false that older sessions may lack.
std::optional<bool> optionalBool(const QString &sessionPath, const QJsonObject &object,
                                 const char *key)
{
    // Tested before boolField, which would turn an absent key into false: the caller must be able
    // to tell "not stored" from "stored as false".
    if (object.value(QLatin1String(key)).isUndefined())
        return std::nullopt;
    return boolField(sessionPath, object, key);
}

// The member `key` of the root, which must be an object when present.
QJsonObject optionalObject(const QString &sessionPath, const QJsonObject &root, const char *key,
                           bool *present)
{
    // `present` is written in either case. An absent member gives an empty object, while a null
    // counts as present and is refused.
    const QJsonValue value = root.value(QLatin1String(key));
    *present = !value.isUndefined();
    if (*present && !value.isObject())
        damaged(sessionPath, QStringLiteral("\"%1\" must be an object").arg(key));
    return value.toObject();
}

// For messages: the words load and name become "load", "name".
QString quotedList(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words)
        quoted << QLatin1Char('"') + word + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// `position` counts from 0 and the messages from 1, so the entry at position 0 is reported as file
// 1.
SessionFile readFileEntry(const QString &sessionPath, const QJsonValue &value, int position)
{
    const QString where = QStringLiteral("file %1 of \"files\"").arg(position + 1);
    if (!value.isObject())
        damaged(sessionPath, where + QStringLiteral(" is not an object"));
    const QJsonObject entry = value.toObject();

    QString name;
    const QJsonValue text = entry.value(QLatin1String("path"));
    const QJsonValue bytes = entry.value(QLatin1String("path_bytes"));
    // Exactly one of the two keys must be given: with both, or with neither, the last branch
    // refuses the entry rather than choosing between two names.
    if (text.isString() && bytes.isUndefined()) {
        name = text.toString();
    } else if (bytes.isString() && text.isUndefined()) {
        // Without the abort option the decoder skips characters that are not base64 and would
        // yield a different file name instead of an error.
        const auto decoded =
            QByteArray::fromBase64Encoding(bytes.toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            damaged(sessionPath,
                    where + QStringLiteral(" has a \"path_bytes\" that is not base64"));
        name = decodeFileName(*decoded);
    } else {
        damaged(sessionPath, where + QStringLiteral(" needs one \"path\" (text)"));
    }
    // An empty name would resolve to the session's own folder, and a NUL would cut the name short
    // in C calls such as the stat() of sessionFileChange.
    if (name.isEmpty() || name.contains(QChar(0)))
        damaged(sessionPath, where + QStringLiteral(" has an empty or unusable path"));

    SessionFile file;
    // With the session in "/data/run", "../scans/f1" becomes "/data/scans/f1"; an absolute name
    // keeps its place. cleanPath works on the text alone, without resolving links, and gives
    // different spellings of one path the same form, which the search for repeated files in
    // parseSession relies on.
    file.path = QDir::cleanPath(QDir(sessionFolder(sessionPath)).absoluteFilePath(name));

    double size = 0;
    // The upper bound is 2^53: up to there a double holds whole numbers exactly, so the cast to
    // qint64 loses nothing.
    if (!wholeNumber(entry.value(QLatin1String("size")), 0, 9007199254740992.0, size))
        damaged(sessionPath, where + QStringLiteral(" needs a \"size\" in bytes"));
    file.size = static_cast<qint64>(size);

    const QJsonValue digest = entry.value(QLatin1String("sha256"));
    const QByteArray hex = digest.toString().toLatin1();
    // Checked before fromHex, which skips characters that are not hex digits. Only lower case is
    // accepted, as toHex in sessionText writes it; 64 digits give the 32 bytes of a SHA-256.
    const bool isHex = hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    if (!digest.isString() || !isHex)
        damaged(sessionPath, where + QStringLiteral(" needs a \"sha256\" of 64 hex digits"));
    file.sha256 = QByteArray::fromHex(hex);
    return file;
}

const char *const changedWords = "has changed since the session was saved";

// The file's size and SHA-256 taken on the bytes the load reads, unless a
// look at the file told already that it is not the one saved.
class SessionFileCheck : public SeriesFileCheck
{
public:
    // The look at the file happens once, here. A file altered between this look and the load is
    // still caught, by the byte count and the hash.
    explicit SessionFileCheck(const SessionFile &file)
        : expected(file)
        , known(sessionFileChangeWithoutReading(file))
        , hash(QCryptographicHash::Sha256)
    {
    }

    // A difference in kind or size is enough to refuse the file without reading a byte.
    bool refusesUnread() const override { return !known.isEmpty(); }

    bool bytesRead(QByteArrayView bytes) override
    {
        // Counted before the comparison, so a refusal lasts: with 100 bytes expected and two
        // blocks of 64, the second makes `seen` 128 and returns false, and finished() would then
        // fail as well. The block that goes over is not hashed.
        seen += bytes.size();
        // Longer than saved: changed, whatever follows, and not worth reading on.
        if (seen > expected.size)
            return false;
        hash.addData(bytes);
        return true;
    }

    // A file shorter than saved never trips bytesRead, so the count must match here too.
    bool finished() override { return seen == expected.size && hash.result() == expected.sha256; }

    // With nothing known from the look, the bytes themselves must have differed, hence the general
    // wording.
    SeriesFailure refusal() const override
    {
        const QString change = known.isEmpty() ? QLatin1String(changedWords) : known;
        SeriesFailure failure;
        failure.path = expected.path;
        failure.message = QStringLiteral("The file [%1] %2").arg(expected.path, change);
        failure.explanation = QStringLiteral("The session names this file, but it %1.").arg(change);
        return failure;
    }

private:
    SessionFile expected;
    QString known; // the change a look at the file told, if any
    QCryptographicHash hash;
    // Bytes handed over so far, including a block that went past the expected size.
    qint64 seen = 0;
};

} // namespace

// The words parseSession accepts for "order". sessionText writes the session's order unchecked, so
// a caller that sets another word gets a file that cannot be read back.
QStringList sessionFramesOrders()
{
    return { QStringLiteral("load"), QStringLiteral("name"), QStringLiteral("distance"),
             QStringLiteral("mean_distance") };
}

// Takes the size and hash that later checks compare with. The path is kept as given; sessionText
// makes it relative when the session is written.
SessionFile describeSessionFile(const QString &path)
{
    QFile file;
    if (!openRegularFile(path, file))
        throwGeneralException(moduleName, __LINE__, "Unable to read file [%s]",
                              shownPath(path).constData());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The device's error is checked besides the result, so that a read broken off midway does not
    // pass the hash of the first part for that of the file.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        throwGeneralException(moduleName, __LINE__, "Unable to read file [%s]",
                              shownPath(path).constData());
    SessionFile described;
    described.path = path;
    described.size = file.size();
    described.sha256 = hash.result();
    return described;
}

// Returns words that complete a sentence about the file, or an empty string when it is unchanged.
// The cheap tests come first: opening, then the size, and the whole content only when the size
// agrees.
QString sessionFileChange(const SessionFile &file)
{
    QFile opened;
    if (!openRegularFile(file.path, opened)) {
        struct stat status;
        // A failed opening does not tell the reason, so stat() is asked. Only ENOENT means the
        // file is gone; a folder or a refused permission ends in "could not be read".
        if (::stat(encodeFileName(file.path).constData(), &status) != 0 && errno == ENOENT)
            return QStringLiteral("is missing");
        return QStringLiteral("could not be read");
    }
    if (opened.size() != file.size)
        return QStringLiteral("has changed since the session was saved");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&opened) || opened.error() != QFileDevice::NoError)
        return QStringLiteral("could not be read");
    // Reached only with equal sizes: this finds content replaced by as many other bytes.
    if (hash.result() != file.sha256)
        return QStringLiteral("has changed since the session was saved");
    return QString();
}

// Compares kind and size only. An empty result therefore does not prove the file unchanged: other
// content of the same length passes here and shows only in the hash.
QString sessionFileChangeWithoutReading(const SessionFile &file)
{
    qint64 size = -1;
    switch (lookAtFile(file.path, &size)) {
    case FileKind::Regular:
        return size == file.size ? QString() : QLatin1String(changedWords);
    case FileKind::Missing:
        return QStringLiteral("is missing");
    default:
        return QStringLiteral("could not be read");
    }
}

// The check keeps its own copy of `file`, so the argument need not outlive the call.
std::unique_ptr<SeriesFileCheck> sessionFileCheck(const SessionFile &file)
{
    return std::make_unique<SessionFileCheck>(file);
}

// `sessionPath` decides the relative names, so it must be the place the text will be saved to.
// Optional members are written only when set, which lets parseSession return them unset again.
QByteArray sessionText(const Session &session, const QString &sessionPath)
{
    const QDir folder(sessionFolder(sessionPath));
    QJsonArray files;
    for (const SessionFile &file : session.files) {
        QJsonObject entry;
        // From the folder "/data/run", "/data/scans/f1" is stored as "../scans/f1", so a session
        // moved together with its frames still finds them.
        const QString name = folder.relativeFilePath(file.path);
        if (holdsRawBytes(name))
            entry.insert(QStringLiteral("path_bytes"),
                         QString::fromLatin1(encodeFileName(name).toBase64()));
        else
            entry.insert(QStringLiteral("path"), name);
        // Stored as a JSON number through a double, exact up to the 2^53 that readFileEntry
        // accepts.
        entry.insert(QStringLiteral("size"), static_cast<double>(file.size));
        entry.insert(QStringLiteral("sha256"), QString::fromLatin1(file.sha256.toHex()));
        files.append(entry);
    }
    QJsonArray marked;
    for (int index : session.marked)
        marked.append(index);

    QJsonObject chart;
    chart.insert(QStringLiteral("zoom_level"), session.zoomLevel);
    chart.insert(QStringLiteral("pan"), QJsonArray { session.pan.x(), session.pan.y() });
    if (session.distanceRings)
        chart.insert(QStringLiteral("distance_rings"), *session.distanceRings);
    QJsonObject colours;
    colours.insert(QStringLiteral("distinct_bar_colours"), session.distinctBarColours);
    colours.insert(QStringLiteral("colour_blind_lightness"), session.colourBlindLightness);

    QJsonObject root;
    root.insert(QStringLiteral("format"), QLatin1String(formatName));
    root.insert(QStringLiteral("version"), sessionFormatVersion);
    root.insert(QStringLiteral("files"), files);
    root.insert(QStringLiteral("measure"), session.measure);
    root.insert(QStringLiteral("shrinkage"), session.shrinkage);
    root.insert(QStringLiteral("centre"), session.centre);
    // Written only when true, as the reader takes an absent key for false. "centre" is written
    // beside it in both cases because the reader requires it.
    if (session.centreOnMean)
        root.insert(QStringLiteral("centre_on_mean"), true);
    root.insert(QStringLiteral("marked"), marked);
    root.insert(QStringLiteral("chart"), chart);
    root.insert(QStringLiteral("colours"), colours);

    QJsonObject states;
    states.insert(QStringLiteral("k"), session.stateCount);
    if (session.groupByState)
        states.insert(QStringLiteral("group_by_state"), *session.groupByState);
    root.insert(QStringLiteral("states"), states);
    // The object is left out when neither member is set; an empty filter that is set is still
    // written.
    if (session.framesOrder || session.framesFilter) {
        QJsonObject list;
        if (session.framesOrder)
            list.insert(QStringLiteral("order"), *session.framesOrder);
        if (session.framesFilter)
            list.insert(QStringLiteral("filter"), *session.framesFilter);
        root.insert(QStringLiteral("frames_list"), list);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Checks the format and version before any field, then reads "files" first, because the number of
// files bounds "centre", "marked" and "k". The text is not read from `sessionPath`: that only
// resolves the frame paths and appears in messages.
Session parseSession(const QByteArray &text, const QString &sessionPath)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throwGeneralException(moduleName, __LINE__,
                              "The file [%s] is not a Corvane session: it is not JSON (%s at "
                              "byte %d)",
                              shownPath(sessionPath).constData(),
                              error.errorString().toUtf8().constData(), error.offset);
    const QJsonObject root = document.object();
    // A document that is an array gives an empty root object, so isObject() is asked as well.
    if (!document.isObject() || root.value(QLatin1String("format")) != QLatin1String(formatName))
        throwGeneralException(moduleName, __LINE__,
                              "The file [%s] is not a Corvane session: it has no \"format\": "
                              "\"%s\"",
                              shownPath(sessionPath).constData(), formatName);
    double version = 0;
    // The upper limit keeps the later cast of the version to int in range.
    if (!wholeNumber(root.value(QLatin1String("version")), 1, 1e9, version))
        damaged(sessionPath, QStringLiteral("\"version\" must be a whole number from 1"));
    // Tested before the other fields, so that a newer layout is reported as newer and not as
    // damage. Lower versions go on, and the fields treated as optional below may be absent.
    if (version > sessionFormatVersion)
        throwGeneralException(moduleName, __LINE__,
                              "The session file [%s] was written by a newer Corvane (format "
                              "version %d); this version reads format version %d",
                              shownPath(sessionPath).constData(), static_cast<int>(version),
                              sessionFormatVersion);

    Session session;
    const QJsonValue files = root.value(QLatin1String("files"));
    if (!files.isArray())
        damaged(sessionPath, QStringLiteral("\"files\" must be a list of files"));
    const QJsonArray fileList = files.toArray();
    if (fileList.isEmpty())
        damaged(sessionPath, QStringLiteral("\"files\" must name at least one file"));
    // A file listed again is the same file: it cannot have two contents.
    QHash<QString, int> listed;
    // A repeated path stays in the list, so the positions used by "centre" and "marked" keep their
    // meaning. `listed` holds the position of the first entry with each path: if the fourth entry
    // repeats the first with another size, the message says file 4 is file 1 again.
    for (qsizetype i = 0; i < fileList.size(); ++i) {
        const int position = static_cast<int>(i);
        session.files.push_back(readFileEntry(sessionPath, fileList.at(i), position));
        const SessionFile &file = session.files.back();
        const int first = listed.value(file.path, -1);
        if (first < 0) {
            listed.insert(file.path, position);
        } else if (session.files[size_t(first)].size != file.size
                   || session.files[size_t(first)].sha256 != file.sha256) {
            damaged(sessionPath, QStringLiteral("file %1 of \"files\" is file %2 again, with "
                                                "another \"size\" or \"sha256\"")
                                     .arg(position + 1)
                                     .arg(first + 1));
        }
    }
    const int fileCount = static_cast<int>(session.files.size());

    const QJsonValue measure = root.value(QLatin1String("measure"));
    if (!measure.isString())
        damaged(sessionPath, QStringLiteral("\"measure\" must be a measure's name"));
    session.measure = measure.toString();
    // A measure this program does not have cannot be shown: the session is
    // refused rather than opened with whatever measure the window had.
    if (!findDistanceFunction(session.measure)) {
        damaged(sessionPath, QStringLiteral("\"measure\" names an unknown measure \"%1\"; the "
                                            "measures are %2")
                                 .arg(session.measure, quotedDistanceFunctionNames()));
    }

    const QJsonValue shrinkage = root.value(QLatin1String("shrinkage"));
    if (!shrinkage.isUndefined()) {
        // The default of -1 makes a value that is not a number fail the range too. The range, 0
        // included and 1 excluded, is the one SeriesModel::setShrinkage takes; an absent value
        // leaves the session's default.
        const double alpha = shrinkage.toDouble(-1.0);
        if (!shrinkage.isDouble() || !(alpha >= 0.0 && alpha < 1.0))
            damaged(sessionPath, QStringLiteral("\"shrinkage\" must be a number from 0 to "
                                                "below 1"));
        session.shrinkage = alpha;
    }

    // Required and checked even when the session is centred on the mean.
    session.centre =
        intField(sessionPath, root.value(QLatin1String("centre")), QStringLiteral("\"centre\""));
    if (session.centre < 0 || session.centre >= fileCount)
        damaged(sessionPath, QStringLiteral("\"centre\" names no file of the session"));
    session.centreOnMean = optionalBool(sessionPath, root, "centre_on_mean").value_or(false);

    const QJsonValue marked = root.value(QLatin1String("marked"));
    if (!marked.isArray())
        damaged(sessionPath, QStringLiteral("\"marked\" must be a list of file positions"));
    for (const QJsonValue &value : marked.toArray()) {
        const int index = intField(sessionPath, value, QStringLiteral("each of \"marked\""));
        if (index < 0 || index >= fileCount)
            damaged(sessionPath, QStringLiteral("\"marked\" names no file of the session"));
        // Repeated positions are dropped and the order of first mention kept: 3, 1, 3 becomes 3,
        // 1.
        if (std::find(session.marked.begin(), session.marked.end(), index) == session.marked.end())
            session.marked.push_back(index);
    }

    const QJsonValue chart = root.value(QLatin1String("chart"));
    if (!chart.isUndefined()) {
        if (!chart.isObject())
            damaged(sessionPath, QStringLiteral("\"chart\" must be an object"));
        const QJsonObject view = chart.toObject();
        // "chart" as a whole may be absent, but once it is there "zoom_level" and "pan" are
        // required.
        session.zoomLevel = intField(sessionPath, view.value(QLatin1String("zoom_level")),
                                     QStringLiteral("\"zoom_level\""));
        // Anything but an array turns into an empty one here and is refused by the count.
        const QJsonArray pan = view.value(QLatin1String("pan")).toArray();
        if (pan.size() != 2)
            damaged(sessionPath, QStringLiteral("\"pan\" must be two whole numbers"));
        session.pan = QPoint(intField(sessionPath, pan.at(0), QStringLiteral("\"pan\"")),
                             intField(sessionPath, pan.at(1), QStringLiteral("\"pan\"")));
        session.distanceRings = optionalBool(sessionPath, view, "distance_rings");
    }

    const QJsonValue colours = root.value(QLatin1String("colours"));
    if (!colours.isUndefined()) {
        if (!colours.isObject())
            damaged(sessionPath, QStringLiteral("\"colours\" must be an object"));
        session.distinctBarColours =
            boolField(sessionPath, colours.toObject(), "distinct_bar_colours");
        session.colourBlindLightness =
            boolField(sessionPath, colours.toObject(), "colour_blind_lightness");
    }

    bool present = false;
    const QJsonObject states = optionalObject(sessionPath, root, "states", &present);
    if (present) {
        // No states, or as many as the files can be split into.
        const int largest = std::min(int(SeriesStates::maxCount), fileCount);
        // With 3 files `largest` is at most 3, and 0, 2 and 3 pass if the cap allows them. 1 is
        // refused since a single state splits nothing; `count` is compared only after wholeNumber
        // has set it. An absent "k" leaves 0, no states, and with one file only 0 is left.
        const QJsonValue k = states.value(QLatin1String("k"));
        double count = 0;
        if (!k.isUndefined() && (!wholeNumber(k, 0, largest, count) || count == 1)) {
            damaged(sessionPath,
                    largest < 2 ? QStringLiteral("\"k\" of \"states\" must be 0 (no states) "
                                                 "for a session of one file")
                                : QStringLiteral("\"k\" of \"states\" must be 0 (no states) or "
                                                 "a whole number from 2 to %1")
                                      .arg(largest));
        }
        session.stateCount = int(count);
        session.groupByState = optionalBool(sessionPath, states, "group_by_state");
    }

    // Overwrites `present`, which until here told of "states".
    const QJsonObject list = optionalObject(sessionPath, root, "frames_list", &present);
    if (present) {
        const QJsonValue order = list.value(QLatin1String("order"));
        if (!order.isUndefined()) {
            if (!sessionFramesOrders().contains(order.toString()) || !order.isString())
                damaged(sessionPath, QStringLiteral("\"order\" of \"frames_list\" must be one "
                                                    "of %1")
                                         .arg(quotedList(sessionFramesOrders())));
            session.framesOrder = order.toString();
        }
        const QJsonValue filter = list.value(QLatin1String("filter"));
        if (!filter.isUndefined()) {
            if (!filter.isString())
                damaged(sessionPath, QStringLiteral("\"filter\" of \"frames_list\" must be text"));
            // An empty text is kept as a filter that is set, distinct from an absent one.
            session.framesFilter = filter.toString();
        }
    }
    return session;
}

// Judges by the ending alone, in upper or lower case; the file is neither opened nor required to
// exist.
bool isSessionFileName(const QString &path)
{
    return path.endsWith(QLatin1String(".corvane"), Qt::CaseInsensitive);
}

// Throws when the file cannot be read or its text is refused. The frames themselves are not read
// here and may have changed: that is left to sessionFileChange and SessionFileCheck.
Session readSessionFile(const QString &path)
{
    QFile file;
    if (!openRegularFile(path, file))
        throwGeneralException(moduleName, __LINE__, "Unable to open file [%s]",
                              shownPath(path).constData());
    // Refused before reading, so that a huge file chosen by mistake is not loaded into memory.
    if (file.size() > maxSessionFileSize)
        throwGeneralException(moduleName, __LINE__,
                              "The file [%s] is not a Corvane session: it is larger than %d MiB",
                              shownPath(path).constData(),
                              static_cast<int>(maxSessionFileSize / (1024 * 1024)));
    // The read is bounded too, since the file can grow after its size was taken.
    const QByteArray text = file.read(maxSessionFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throwGeneralException(moduleName, __LINE__, "Unable to read file [%s]",
                              shownPath(path).constData());
    const QString sessionPath = QFileInfo(path).absoluteFilePath();
    Session session = parseSession(text, sessionPath);
    // Only regular files are frames. Told from the names alone: a pipe would
    // wait for a writer and a device or a kernel file might never end.
    for (size_t i = 0; i < session.files.size(); ++i) {
        const QString &name = session.files[i].path;
        const FileKind kind = lookAtFile(name);
        // A file that is gone or cannot be looked at does not stop the session from opening; the
        // later checks report it for that one file. A folder, pipe or device is refused here,
        // before something tries to read it.
        if (kind != FileKind::Regular && kind != FileKind::Missing && kind != FileKind::Unknown)
            damaged(sessionPath, QStringLiteral("file %1 of \"files\" [%2] is %3, not a regular "
                                                "file")
                                     .arg(int(i) + 1)
                                     .arg(name, fileKindWords(kind)));
    }
    return session;
}

// The text is complete before the writing begins, so a failure while building it leaves the file
// at `path` untouched. The absolute path makes the stored names relative to the destination: the
// same session saved in another folder gets other names.
void writeSessionFile(const QString &path, const Session &session)
{
    writeFileAtomically(path, sessionText(session, QFileInfo(path).absoluteFilePath()));
}
