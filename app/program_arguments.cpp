/*
 * Decodes argv entry by entry, keeping the order and the program name.
 */
#include "app/program_arguments.h"

#include "frame/file_access.h"

QStringList programArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << decodeFileName(QByteArray(argv[i]));
    return arguments;
}
