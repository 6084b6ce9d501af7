#include "app/TrayApp.h"

CTrayApp theApp;

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
