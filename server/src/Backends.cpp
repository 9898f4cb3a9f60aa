// Backend selection.
#include "Backends.h"

#include "MemoryRanking.h"
#include "PostgresStore.h"
#include "RedisRanking.h"
#include "SqliteStore.h"

namespace clutch::scores {

Backends openBackends(const BackendOptions& o) {
    Backends b;
    bool postgres = o.db.starts_with("postgres://") || o.db.starts_with("postgresql://");
    if (o.db.starts_with("sqlite:")) {
        std::string path = o.db.substr(std::string_view("sqlite:").size());
        if (path.empty()) throw std::runtime_error("--db sqlite: needs a file path");
        b.store = std::make_unique<SqliteStore>(path, o.connections, o.durability);
    } else if (postgres) {
        b.store = std::make_unique<PostgresStore>(o.db, o.connections);
    } else {
        throw std::runtime_error("--db wants sqlite:PATH or postgres://…");
    }
    if (o.rank.empty() || o.rank == "memory") {
        // Instances behind a load balancer would each miss the others' writes.
        if (postgres)
            throw std::runtime_error("--db postgres://… needs --rank redis://… (shared by every instance)");
        auto ranking = std::make_unique<MemoryRanking>();
        ranking->rebuild(*b.store);
        b.ranking = std::move(ranking);
    } else if (o.rank.starts_with("redis://")) {
        b.ranking = std::make_unique<RedisRanking>(o.rank, o.connections);
        b.sharedRanking = true;
    } else {
        throw std::runtime_error("--rank wants memory or redis://…");
    }
    return b;
}

} // namespace clutch::scores
