#pragma once

#include "DriverInfo.h"
#include "OdbcHandle.h"

namespace orl::db {

// The state a connection shares with the result sets it produced. SQLDisconnect
// frees every statement of the connection, so a result set outliving a Close must
// not free its statement handle again: `generation` tells it.
struct ConnectionCore {
    DbcHandle dbc;
    DriverInfo driver;
    bool connected = false;
    unsigned generation = 0;
};

} // namespace orl::db
