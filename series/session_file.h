#pragma once

#include "frame/series_loader.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// A saved session: what the user was looking at, so that it can be opened
// again. The files are named as paths relative to the session file, so a
// folder holding both can move as a whole; each carries its size and SHA-256,
// so a file that changed since is told apart from the one that was saved.
//
// The text is JSON (see docs/sessions.md):
//
//     { "format": "corvane-session", "version": 1,
//       "files": [ { "path": "week01.csv", "size": 1234, "sha256": "9f…" }, … ],
//       "measure": "Simple Distance", "shrinkage": 0.1, "centre": 0, "marked": [ 2, 5 ],
//       "chart": { "zoom_level": 0, "pan": [ 0, 0 ], "distance_rings": true },
//       "colours": { "distinct_bar_colours": false, "colour_blind_lightness": false },
//       "states": { "k": 3, "group_by_state": true },
//       "frames_list": { "order": "name", "filter": "week" } }
//
// "distance_rings", "states" and "frames_list" came later: a session without
// them opens as it always did, leaving the window's own choices as they are.
// "shrinkage" (0 <= α < 1, read by the SPD measures) came later too: a
// session without it was measured without shrinkage and opens with α = 0.
// "centre_on_mean": true (written only then) puts the series' mean frame in
// the middle; "centre" then names the frame that is the centre should no
// frame take part in the mean.
// A "k" of 0 saves no states.
//
// A name that is not valid UTF-8 is kept as its bytes ("path_bytes", base64)
// instead of "path".

// One file of the series as the session remembers it.
struct SessionFile
{
    // Absolute path, decoded as decodeFileName decodes names.
    QString path;
    qint64 size = -1;
    // The SHA-256 of the file's bytes (32 bytes).
    QByteArray sha256;
};

struct Session
{
    std::vector<SessionFile> files;
    QString measure;
    // The SPD measures' shrinkage α, 0 <= α < 1.
    double shrinkage = 0.0;
    // The centre and the marked frames, as positions in `files`.
    int centre = 0;
    // Whether the mean frame of the series is the centre.
    bool centreOnMean = false;
    std::vector<int> marked;
    // The chart's zoom level and shift, as the chart keeps them.
    int zoomLevel = 0;
    QPoint pan;
    bool distinctBarColours = false;
    bool colourBlindLightness = false;
    // Whether the chart draws its distance rings; unset in older sessions.
    std::optional<bool> distanceRings;
    // The k of the states found on the series (found again on open), 0 for
    // none.
    int stateCount = 0;
    // Whether the matrix groups the frames by state; unset in older sessions
    // and in sessions without states.
    std::optional<bool> groupByState;
    // The Frames list's order (one of sessionFramesOrders()) and filter text;
    // unset in older sessions.
    std::optional<QString> framesOrder;
    std::optional<QString> framesFilter;
};

// The words a session names the Frames list's orders by: load order, name,
// distance from the centre, mean distance.
QStringList sessionFramesOrders();

// The session format this version writes, and the newest it reads.
constexpr int sessionFormatVersion = 1;
// Larger session files are refused before they are read.
constexpr qint64 maxSessionFileSize = 16 * 1024 * 1024;

// The size and SHA-256 of the file at `path` (absolute), read now. Raises a
// GeneralException (module "session_file") when it cannot be read.
SessionFile describeSessionFile(const QString &path);

// Why the file no longer is the one the session saved ("is missing", "has
// changed since the session was saved"), or an empty text when it still is.
// Reads the whole file.
QString sessionFileChange(const SessionFile &file);

// Why the file no longer is the one the session saved, as far as can be told
// without opening it: "is missing", "could not be read", or "has changed
// since the session was saved" when its size differs. Empty when the file
// must be read to tell (see sessionFileCheck).
QString sessionFileChangeWithoutReading(const SessionFile &file);

// Checks the file for a load (see loadSeries), with the load's one read of
// it. Made where the load starts: what sessionFileChangeWithoutReading tells
// refuses the file before it is opened. Else it is refused, as having changed
// since the session was saved, once it holds more bytes than the session says
// (the read stops there) or when it ends with another size or SHA-256. The
// load reports a refused file with "The file [path] <change>" and, in plain
// words, "The session names this file, but it <change>."
std::unique_ptr<SeriesFileCheck> sessionFileCheck(const SessionFile &file);

// The session as the JSON text saved at `sessionPath`.
QByteArray sessionText(const Session &session, const QString &sessionPath);

// The session held by `text`, read from `sessionPath` (relative paths are
// resolved against its folder). Everything is checked before anything is
// returned: text that is not JSON, JSON of another program, a newer format,
// a missing or mistyped field, no file at all, one file listed with two
// sizes or digests, a measure that is not registered (see
// registerDistanceFunctions), a shrinkage that is not a number from 0 to
// below 1, a centre or mark that names no file, a k of
// states that the files cannot be split into, an unknown order of the Frames
// list, each raises a GeneralException (module "session_file") whose message says what is wrong.
Session parseSession(const QByteArray &text, const QString &sessionPath);

// Whether `path` names a session file: it ends in ".corvane" (any case).
bool isSessionFileName(const QString &path);

// Reads and parses the session file at `path`, and looks at its files
// without opening them: one that exists but is not a regular file (a folder,
// a device, a pipe, a socket, a file of /proc or /sys) damages the session,
// which is refused as parseSession refuses one. Missing files are left to
// the load to report.
Session readSessionFile(const QString &path);
// Writes the session file at `path`, whole or not at all.
void writeSessionFile(const QString &path, const Session &session);
