/*
 * Registers the resources, then runs the global application object.
 */
#include "app/TrayApp.h"
#include "app/TrayIconImages.h"
#include "res/Resources.h"

CTrayApp theApp;

int main(int argc, char** argv)
{
    // Must precede Run: InitInstance already loads strings and icons.
    RegisterProgramResources(TrayIconImages);
    return theApp.Run(argc, argv);
}
