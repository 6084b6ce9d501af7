/*
 * Setter and getter of each value meet only in the property name they share; the getters accept a
 * null widget, the setters need a real one.
 */
#include "ControlProperties.h"

#include <QObject>
#include <QVariant>

namespace {
constexpr char CONTROL_ID[] = "controlId";
constexpr char CONTROL_STYLE[] = "dlgStyle";
} // namespace

namespace fw {

std::optional<int> ControlId(const QObject* widget)
{
    const QVariant id = widget ? widget->property(CONTROL_ID) : QVariant();
    // A stored id of 0 is still valid.
    if (!id.isValid())
        return std::nullopt;
    return id.toInt();
}

void SetControlId(QObject* widget, int id)
{
    widget->setProperty(CONTROL_ID, id);
}

unsigned ControlStyle(const QObject* widget)
{
    return widget ? widget->property(CONTROL_STYLE).toUInt() : 0u;
}

void SetControlStyle(QObject* widget, unsigned style)
{
    widget->setProperty(CONTROL_STYLE, style);
}

} // namespace fw
