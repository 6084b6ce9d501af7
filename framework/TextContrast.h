#pragma once
// Whether a coloured text reads on its background, by the contrast ratio of
// the Web Content Accessibility Guidelines (WCAG 2): (L1 + 0.05) / (L2 + 0.05)
// of the lighter and the darker colour's relative luminance, from 1 (the
// same) to 21 (black on white).

#include <QColor>

namespace fw {

// The ratio that ordinary text needs to read well (WCAG 2, level AA).
constexpr double READABLE_CONTRAST = 4.5;

// The relative luminance of an opaque sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// The colour, for text on the background: as it is where it reads there
// (ratio at least READABLE_CONTRAST); otherwise mixed with black or with
// white, whichever stands further from the background, just enough to
// read. A mix keeps the colour's hue: red stays red, darker on a light
// background, white becomes a grey there and black one on a dark background.
QColor ReadableOn(const QColor& colour, const QColor& background);

} // namespace fw
