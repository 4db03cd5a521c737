#pragma once

#include <QByteArrayView>

// Sees the bytes a frame load reads from its file, as they are read and
// before anything is made of them, so that the load's one read of a file also
// serves whoever needs the file's bytes (a session checks its files' SHA-256
// this way). A watcher belongs to the thread that reads the file.
class ReadWatcher
{
public:
    virtual ~ReadWatcher() = default;
    // The file's next bytes, in order; false refuses the file, and the read
    // stops there.
    virtual bool bytesRead(QByteArrayView bytes) = 0;
    // The whole file has been read; false refuses it before it is parsed.
    virtual bool finished() = 0;
};
