#include "app/application.h"
#include "ui/main_widget.h"

#include <iostream>

int main(int argc, char **argv)
{
    return runProgram(argc, argv, [] { return std::make_unique<MainWidget>(); }, std::cout);
}
