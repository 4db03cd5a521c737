/*
 * Gives names a form UTF-8 can carry and keeps different names apart within one file. writtenName
 * handles a name by itself; writtenNames goes over the list twice, first setting aside the
 * unchanged names, then choosing the escaped forms, so an unchanged name keeps its text even when
 * it comes later.
 */
#include "frame/written_names.h"

#include "frame/frame.h"
#include "frame/visible_text.h"

#include <QHash>
#include <QSet>

bool needsWrittenEscape(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isSurrogate() && isLoneSurrogate(name, i))
            return true;
    }
    return false;
}

QString writtenName(const QString &name)
{
    if (!needsWrittenEscape(name))
        return name;
    QString written;
    // The 8 is only headroom: a lone surrogate grows by five units, a backslash by one.
    written.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('\\'))
            written += QStringLiteral("\\\\");
        else if (c.isSurrogate() && isLoneSurrogate(name, i))
            written +=
                QStringLiteral("\\u")
                + QStringLiteral("%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else
            written += c;
    }
    return written;
}

std::vector<QString> writtenNames(const std::vector<QString> &names)
{
    // Every name that is written as it is takes its text first.
    QSet<QString> taken;
    for (const QString &name : names) {
        if (!needsWrittenEscape(name))
            taken.insert(name);
    }
    QHash<QString, QString> escaped; // each escaped name's written form
    std::vector<QString> written;
    written.reserve(names.size());
    for (const QString &name : names) {
        if (!needsWrittenEscape(name)) {
            written.push_back(name);
            continue;
        }
        // A repeated name takes its earlier form from here; otherwise it would find that form in
        // `taken` and be given a number.
        auto found = escaped.constFind(name);
        if (found == escaped.constEnd()) {
            // Escaped forms of different names differ; only a name written
            // as it is, or a form with a number added, can read alike.
            const QString base = writtenName(name);
            QString form = base;
            for (int k = 2; taken.contains(form); ++k)
                form = base + QStringLiteral(" (") + QString::number(k) + QLatin1Char(')');
            // Numbered forms are set aside too, since the plain escape of a later name ending in "
            // (2)" could read the same.
            taken.insert(form);
            found = escaped.insert(name, form);
        }
        written.push_back(found.value());
    }
    return written;
}

std::vector<QString> writtenFrameNames(const std::vector<Frame *> &frames)
{
    // The order of `frames` is kept, and no pointer in it may be null.
    std::vector<QString> names;
    names.reserve(frames.size());
    for (const Frame *frame : frames)
        names.push_back(frame->name());
    return writtenNames(names);
}
