#pragma once
// The pictures of the program's icons as the desktop shows them: in the tray,
// on its windows and in its notifications.

#include <QIcon>

// Where the desktop's icon theme has the icon (the program is installed), the
// theme's icon by its name (res/ IconThemeName): a tray host that takes icons
// by name (StatusNotifierItem) then draws the theme's picture for its own size
// and scale. Elsewhere (a run from the build folder) one image for each size
// the icon is drawn at in the program's resources, so that a tray at any of
// them shows it as drawn rather than scaled from another size (which blurs
// it). Null for an unknown id.
QIcon TrayIconImages(int iconId);
