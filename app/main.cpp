/*
 * Registers the program's resources, then runs the one global application object.
 */
#include "app/TrayApp.h"
#include "res/Resources.h"

CTrayApp theApp;

int main(int argc, char** argv)
{
    RegisterProgramResources();
    return theApp.Run(argc, argv);
}
