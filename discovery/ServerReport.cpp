/*
 * Replaces a report's raw game type number and host label with resource strings.
 */
#include "ServerReport.h"

#include "QueryProtocol.h"
#include "res/Resources.h"
#include "res/resource.h"

namespace {

constexpr int LAST_NAMED_GAMETYPE = 7;

} // namespace

void NameGameTypeAndHost(ServerReport& report, bool resolving)
{
    const int gameType = InfoNumber(report.gameType);
    // The names have consecutive ids, so "3" loads IDS_GAMETYPE_FFA + 3, while "8" stays as
    // received.
    if (gameType >= 0 && gameType <= LAST_NAMED_GAMETYPE)
        report.gameType = LoadResourceString(IDS_GAMETYPE_FFA + unsigned(gameType));
    report.hostLabel = resolving ? QByteArray() : LoadResourceString(IDS_NOT_AVAILABLE);
}
