// Where the dBase engine plugs into the local dBase connection (conDBFlocal).
// The engine's module adds its one call here:
//     DbfLocalConnection::setEngineInstaller(&kavim::dbf::installOnSqlite);
// Until then conDBFlocal.connect() fails with the message that dBase access is not
// available in this build.
#include "shareddata/DbfLocalConnection.h"

namespace kavim::shareddata {

void registerDbfEngine()
{
}

} // namespace kavim::shareddata
