#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFontMetrics;

// How the names of one series are shortened where they must fit a width.
// Names of one series often share a long beginning and end ("rolling window
// 1970Q2-1975Q1.csv", "rolling window 1970Q3-1975Q2.csv"): what every name
// shares goes first, then the middle of what is left, so that the part that
// tells the frames apart stays in view ("…1970Q2-1975Q1").

// The lengths of the beginning and the end that every name shares, each cut
// back to a word's edge (a dropped beginning ends after a character that is
// neither letter nor digit, a dropped end starts with one), so that no word
// is split. Both 0 with fewer than two names; never all of a name.
struct SharedNameParts
{
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    bool operator==(const SharedNameParts &other) const
    {
        return prefix == other.prefix && suffix == other.suffix;
    }
};
SharedNameParts sharedNameParts(const QStringList &names);

// `name` without the shared parts: "…" in place of a dropped beginning, a
// dropped end left out (the full name stays in the tooltip).
QString distinctNamePart(const QString &name, const SharedNameParts &shared);

// `name` fitted to `width` as `advance` measures text: the whole name when it
// fits; else its distinct part; else the distinct part shortened in its
// middle ("…1970…1975Q1"); "…" alone when nothing more fits.
QString shortenedName(const QString &name, const SharedNameParts &shared, int width,
                      const std::function<int(const QString &)> &advance);
// The same measured with `metrics`.
QString shortenedName(const QString &name, const SharedNameParts &shared, int width,
                      const QFontMetrics &metrics);
