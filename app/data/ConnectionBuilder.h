#pragma once

#include "ConnectionString.h"

#include <cstddef>
#include <optional>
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
std::string ComposeFor(const ConnectionTarget& target,
                       const std::vector<ConnectionAttribute>& filled);

// A connection string taken apart for editing: the target its first DSN or Driver
// keyword names (nullopt when it has neither) and every other attribute in its order.
struct NamedTarget {
    std::optional<ConnectionTarget> target;
    std::vector<ConnectionAttribute> rest;
};
NamedTarget SplitTarget(const std::vector<ConnectionAttribute>& attributes);

// The position in `targets` of the one with the same kind and name, ignoring ASCII case.
std::optional<std::size_t> FindTarget(const std::vector<ConnectionTarget>& targets,
                                      const ConnectionTarget& wanted);

// Takes the first attribute of each keyword out of `rest` (keys compared ignoring ASCII
// case) and gives their values in the keywords' order, under the keywords' spelling;
// an absent keyword gets an empty value. What stays in `rest` keeps its order.
std::vector<ConnectionAttribute> TakeKeywords(std::vector<ConnectionAttribute>& rest,
                                              const std::vector<KeywordField>& keywords);

} // namespace orl::db
