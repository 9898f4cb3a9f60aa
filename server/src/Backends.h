// Opening the store and the ranking a --db and a --rank setting name.
#pragma once

#include <memory>
#include <string>

#include "Ranking.h"
#include "Store.h"

namespace clutch::scores {

struct Backends {
    std::unique_ptr<Store> store;
    std::unique_ptr<Ranking> ranking;
    bool sharedRanking = false; // a Redis set (rebuilt on command) rather than the in-process index
};

struct BackendOptions {
    std::string db;      // sqlite:PATH, or postgres://… / postgresql://…
    std::string rank;    // empty or "memory": the in-process index; redis://…: a shared sorted set
    int connections = 8; // per pool: SQLite readers, PostgreSQL and Redis connections
    // SQLite's commits; PostgreSQL's are durable by its own synchronous_commit (on by default).
    Durability durability = Durability::Full;
};

// Opens both, migrating the schema and, for the in-process index, loading it from the store.
// Throws std::runtime_error with a reason fit for the operator (no secrets: URLs are not repeated).
Backends openBackends(const BackendOptions& options);

} // namespace clutch::scores
