#pragma once
// Shared helpers of the in-process tests.

#include "framework/RecordingDesktop.h"
#include "support/QtTestChecks.h"

#include <QString>

// The recording desktop installed for every test; tests reset what they use.
fw::RecordingDesktop& testDesktop();

// A temporary folder for the whole test binary; XDG_CONFIG_HOME is
// <scratch>/config, XDG_CONFIG_DIRS <scratch>/xdg and HOME the folder itself.
QString scratchDir();
