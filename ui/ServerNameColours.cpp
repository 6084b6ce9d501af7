/*
 * Splits a server name into text runs at its colour codes and gives each run its colour from a
 * fixed table.
 */
#include "ServerNameColours.h"

#include "discovery/ColourCodes.h"

QColor GameColour(int colour)
{
    // The engine's table: each of red, green and blue fully on or off.
    static const QRgb TABLE[8] = {
        qRgb(0, 0, 0),     qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),   qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(255, 255, 255),
    };
    // Keeps the index within the table; colours outside it yield an invalid QColor.
    if (colour < colour::BLACK || colour > colour::WHITE)
        return {};
    return QColor(TABLE[colour]);
}

std::vector<fw::TextRun> ServerNameRuns(const QByteArray& name)
{
    std::vector<fw::TextRun> runs;
    for (const ColourRun& run : ColourRuns(name))
        runs.push_back({QString::fromLatin1(run.text), GameColour(run.colour)});
    return runs;
}
