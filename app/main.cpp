#include "app/command_line.h"
#include "frame/cell_memory.h"

#include <iostream>

int main(int argc, char **argv)
{
    keepFreedHeapMemory();
    return runCorvane(argc, argv, std::cout, std::cerr);
}
