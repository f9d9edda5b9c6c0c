#pragma once

#include "ConnectionString.h"

#include <string>
#include <vector>

namespace orl::db {

// A driver or a data source the driver manager knows, as offered by the
// connection-string builder.
struct ConnectionTarget {
    enum class Kind { Driver, DataSource };
    Kind kind = Kind::Driver;
    std::string name;
    std::string description; // a data source's driver, a driver's description
};

// One keyword the builder asks for.
struct KeywordField {
    std::string key;
    bool secret = false;
    std::string defaultValue;
};

// Drivers first, then data sources, each in the driver manager's order.
std::vector<ConnectionTarget> ListConnectionTargets();

// The usual keywords of a target: Database for file databases; Server, Port, Database,
// UID and PWD for servers; UID and PWD for a data source.
std::vector<KeywordField> KeywordsFor(const ConnectionTarget& target);

// "Driver=..." or "DSN=..." followed by the filled keywords; empty values are left out.
std::string ComposeFor(const ConnectionTarget& target, const std::vector<ConnectionAttribute>& filled);

} // namespace orl::db
