/*
 * Finds caret colour codes in a text and either strips them or splits the text into coloured runs.
 * PlainName and ColourRuns both ask IsColourCode, so a caret with no ASCII letter or digit after
 * it stays as text in both.
 */
#include "ColourCodes.h"

namespace {

constexpr char ESCAPE = '^';

// The C locale's isalnum, without its undefined behaviour for bytes above 127.
bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool IsColourCode(const QByteArray& text, qsizetype at)
{
    return at >= 0 && at + 1 < text.size() && text[at] == ESCAPE && isAsciiAlnum(text[at + 1]);
}

QByteArray PlainName(const QByteArray& text)
{
    if (!text.contains(ESCAPE))
        return text;
    QByteArray plain;
    plain.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (IsColourCode(text, at))
            ++at;
        else
            plain += text[at];
    }
    return plain;
}

std::vector<ColourRun> ColourRuns(const QByteArray& text)
{
    std::vector<ColourRun> runs;
    int current = colour::NONE;
    qsizetype start = 0;  // of the text not yet in a run
    const auto close = [&](qsizetype end) {
        // Codes in a row, as in "^1^2A", have no text between them, so no empty run is made.
        if (end <= start)
            return;
        if (!runs.empty() && runs.back().colour == current)
            runs.back().text += text.mid(start, end - start);
        else
            runs.push_back({text.mid(start, end - start), current});
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!IsColourCode(text, at))
            continue;
        close(at);
        // The low three bits pick the colour: '1' (0x31) gives 1, '8' (0x38) gives 0 and 'a'
        // (0x61) gives 1.
        current = text[at + 1] & 7;
        ++at;
        start = at + 1;
    }
    close(text.size());
    return runs;
}
