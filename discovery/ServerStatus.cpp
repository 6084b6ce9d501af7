#include "ServerStatus.h"

#include "ColourCodes.h"
#include "QueryProtocol.h"
#include "res/Resources.h"
#include "res/resource.h"

#include <algorithm>
#include <cstring>
#include <string_view>

const char STATUS_QUERY_DATAGRAM[13] = {'\xFF', '\xFF', '\xFF', '\xFF', 'g', 'e', 't',
                                        's',    't',    'a',    't',    'u', 's'};

namespace {

constexpr std::string_view STATUS_LEAD("\xFF\xFF\xFF\xFFstatusResponse", 18);

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next field of a line separated by blanks; the line then starts after
// it.
std::string_view takeField(std::string_view& line)
{
    size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    const std::string_view field = line.substr(start, end - start);
    line.remove_prefix(end);
    return field;
}

// A whole number: an optional sign and at least one digit, nothing else.
bool isWholeNumber(std::string_view field)
{
    if (!field.empty() && (field[0] == '+' || field[0] == '-'))
        field.remove_prefix(1);
    return !field.empty() &&
           std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name as a tool tip line can show it: without the colour codes, without
// control bytes, which would break or hide the line, and no longer than
// MAX_STATUS_NAME.
QByteArray shownName(std::string_view raw)
{
    const QByteArray plain = PlainName(QByteArray(raw.data(), qsizetype(raw.size())));
    QByteArray name;
    name.reserve(std::min<qsizetype>(plain.size(), MAX_STATUS_NAME));
    for (const char c : plain) {
        if (name.size() == MAX_STATUS_NAME)
            break;
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            name += c;
    }
    return name;
}

// One line after the settings: false when it is no player.
bool readPlayer(std::string_view line, StatusPlayer* player)
{
    const std::string_view score = takeField(line);
    const std::string_view ping = takeField(line);
    if (!isWholeNumber(score) || !isWholeNumber(ping))
        return false;
    while (!line.empty() && isBlank(line.front()))
        line.remove_prefix(1);
    if (!line.empty() && line.front() == '"') {
        line.remove_prefix(1);
        const size_t closing = line.rfind('"');
        if (closing != std::string_view::npos)
            line = line.substr(0, closing);
    }
    player->name = shownName(line);
    player->score = InfoNumber(score);
    player->ping = InfoNumber(ping);
    return true;
}

} // namespace

bool ReadServerStatus(const char* data, int length, std::vector<StatusPlayer>* players)
{
    // A zero byte ends the text, as it ends the engine's strings.
    std::string_view text = InfoText(data, length);
    if (text.substr(0, STATUS_LEAD.size()) != STATUS_LEAD)
        return false;
    text.remove_prefix(STATUS_LEAD.size());
    if (!text.empty() && text.front() != '\n')
        return false;  // another word that begins the same
    players->clear();
    // The settings line first, then one player a line.
    bool settings = true;
    while (!text.empty()) {
        text.remove_prefix(1);  // the line break before the line
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end);
        StatusPlayer player;
        if (!settings && readPlayer(line, &player))
            players->push_back(std::move(player));
        settings = false;
    }
    std::stable_sort(players->begin(), players->end(),
                     [](const StatusPlayer& a, const StatusPlayer& b) { return a.score > b.score; });
    if (players->size() > size_t(MAX_STATUS_PLAYERS))
        players->resize(MAX_STATUS_PLAYERS);
    return true;
}

QByteArray PlayersText(const std::vector<StatusPlayer>& players)
{
    if (players.empty())
        return LoadResourceString(IDS_NO_PLAYERS);
    QByteArray text;
    for (const StatusPlayer& player : players) {
        if (!text.isEmpty())
            text += '\n';
        text += FormatResourceString(IDS_PLAYER_LINE, {player.name, QByteArray::number(player.score),
                                                       QByteArray::number(player.ping)});
    }
    return text;
}
