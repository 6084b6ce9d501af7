#pragma once
// What a dialog's template gives each control, kept on the control's widget
// (as Qt dynamic properties) so that whichever object is attached to it later
// finds it: the control id and the style bits (ds::...).

#include <optional>

class QObject;

namespace fw {

// The control id, or none for a widget that no template made.
std::optional<int> ControlId(const QObject* widget);
void SetControlId(QObject* widget, int id);

// The style bits; 0 for a widget that no template made.
unsigned ControlStyle(const QObject* widget);
void SetControlStyle(QObject* widget, unsigned style);

} // namespace fw
