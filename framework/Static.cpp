#include "Static.h"

#include <QVariant>
#include <QWidget>

// The style travels with the control's widget, where the dialog that built it
// put it, so that it stays right whichever object is attached.
static const char* const kStyleProperty = "dlgStyle";

CStatic::CStatic() = default;

CStatic::~CStatic() = default;

unsigned CStatic::GetStyle() const
{
    const QWidget* widget = GetSafeHwnd();
    return widget ? widget->property(kStyleProperty).toUInt() : 0u;
}

void CStatic::ModifyStyle(unsigned remove, unsigned add)
{
    QWidget* widget = GetSafeHwnd();
    if (!widget)
        return;
    widget->setProperty(kStyleProperty, (GetStyle() & ~remove) | add);
}
