// libFuzzer target: the receive path's reading of one datagram, whatever its
// bytes. Each input is copied into a buffer of exactly its size, so that a
// read past the received bytes is caught by AddressSanitizer, and the results
// are checked against a plain reference of the lookup.

#include "discovery/QueryProtocol.h"
#include "discovery/ServerStatus.h"
#include "tests/unit/support/InfoValueReference.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char* const KEYS[] = {"gametype", "mapname", "hostname", "sv_maxclients", "clients"};

void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size > std::size_t(RECEIVE_BUFFER_SIZE))
        return 0;  // the receive path drops what does not fit its buffer
    const int length = int(size);
    std::unique_ptr<char[]> data(new char[size ? size : 1]);
    if (size)
        std::memcpy(data.get(), bytes, size);

    const bool answer = IsInfoResponse(data.get(), length);
    require(answer == (length >= 16 && std::memcmp(data.get() + 4, "infoResponse", 12) == 0));

    QByteArray values[5];
    for (int i = 0; i < 5; ++i) {
        values[i] = GetInfoValue(data.get(), length, KEYS[i]);
        require(values[i] == ReferenceInfoValue(QByteArray(data.get(), length), KEYS[i]));
    }
    // Any text as a game type: a name, or the text itself.
    ServerReport named;
    named.gameType = QByteArray(data.get(), length);
    NameGameTypeAndHost(named, true);
    require(!named.gameType.isEmpty() || length == 0);

    ServerReport report;
    require(ReadServerReport(data.get(), length, "10.0.0.1", 27961, &report) == answer);
    if (answer) {
        require(report.gameType == values[0]);
        require(report.mapName == values[1] && report.serverName == values[2]);
        require(report.maxClients == values[3] && report.clients == values[4]);
        require(report.hostLabel.isEmpty() && report.address == "10.0.0.1" &&
                report.port == 27961);
    }

    // The same datagram as a status answer: never both kinds at once; the
    // players bounded, their names free of control bytes, highest first.
    std::vector<StatusPlayer> players;
    const bool status = ReadServerStatus(data.get(), length, &players);
    require(status == (length >= 18 && std::memcmp(data.get(), "\xFF\xFF\xFF\xFFstatusResponse", 18) == 0 &&
                       (length == 18 || data[18] == '\n' || data[18] == '\0')));
    require(!(status && answer));
    require(status || players.empty());
    require(players.size() <= size_t(MAX_STATUS_PLAYERS));
    for (size_t i = 0; i < players.size(); ++i) {
        require(players[i].name.size() <= MAX_STATUS_NAME);
        for (const char c : players[i].name)
            require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        require(i == 0 || players[i - 1].score >= players[i].score);
    }
    const QByteArray text = PlayersText(players);
    require(!text.isEmpty() && text.count('\n') == qsizetype(players.empty() ? 0 : players.size() - 1));
    return 0;
}
