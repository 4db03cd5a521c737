#include "app/command_line.h"
#include "frame/cell_memory.h"

#include <csignal>
#include <iostream>

int main(int argc, char **argv)
{
    keepFreedHeapMemory();
    // Past the file-size limit a save fails with its reason, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    return runCorvane(argc, argv, std::cout, std::cerr);
}
