/*
 * Starts the report program, handing its arguments and the standard streams to reportMain.
 */
#include "frame/cell_memory.h"
#include "report/report.h"

#include <iostream>

int main(int argc, char **argv)
{
    keepFreedHeapMemory();
    return reportMain(argc, argv, std::cout, std::cerr);
}
