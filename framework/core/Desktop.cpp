#include "framework/core/Desktop.h"

#include <QtGlobal>

#include <malloc.h>

namespace fw {
namespace {
Desktop* g_desktop = nullptr;
}

void Desktop::releaseFreeMemory()
{
    // glibc keeps freed blocks for the process; the pages of those inside
    // its heaps go back only when asked.
    ::malloc_trim(0);
}

Desktop& desktop()
{
    // qFatal ends the process, so the dereference below never meets null.
    if (!g_desktop)
        qFatal("no desktop installed: CWinApp::Run or the tool's main sets one up first");
    return *g_desktop;
}

bool hasDesktop()
{
    return g_desktop != nullptr;
}

Desktop* setDesktop(Desktop* desktop)
{
    Desktop* previous = g_desktop;
    g_desktop = desktop;
    return previous;
}

} // namespace fw
