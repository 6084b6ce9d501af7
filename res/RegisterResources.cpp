// The framework reads the program's resources through what is registered
// here; it knows none of them itself.

#include "Resources.h"
#include "resource.h"
#include "res/Version.h"

#include "framework/core/ProgramResources.h"

void RegisterProgramResources(QIcon (*iconPictures)(int id))
{
    fw::ProgramResources resources;
    resources.string = LoadResourceString;
    resources.formatString = FormatResourceString;
    resources.dialogTemplate = FindDialogTemplate;
    resources.iconFiles = IconResourceFiles;
    resources.sound = LoadSoundResource;
    resources.iconPictures = iconPictures;
    resources.iconName = IconThemeName;
    resources.programIcon = IDI_SERVERS;
    resources.programName = IDS_APP_TITLE;
    resources.desktopEntry = BRIGHTMERE_APP_ID_STRING;
    resources.noTrayHint = IDS_NO_TRAY_HINT;
    fw::SetProgramResources(resources);
}
