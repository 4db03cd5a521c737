#include "app/command_line.h"

#include <iostream>

int main(int argc, char **argv)
{
    return runCorvane(argc, argv, std::cout, std::cerr);
}
