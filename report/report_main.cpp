#include "report/report.h"

#include <iostream>

int main(int argc, char **argv)
{
    return reportMain(argc, argv, std::cout, std::cerr);
}
