// Ranks and leaderboard pages answered from memory equal what the database holds: for random
// players and pages after random posts, hidden, renamed and deleted rows, a restart and a rebuild of
// the ranks, on each backend. And the players in memory on their own, against a plain map.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "Form.h"
#include "PlayerDirectory.h"
#include "SeqCache.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

class MemoryReads : public OnEachBackend {
  protected:
    void restart() {
        server.reset();
        backends = {};
        backends = openBackendsAgain();
        server = std::make_unique<RunningServer>(*backends.store, *backends.ranking, 0, HttpOptions{}, true);
    }

    std::string name() {
        // Short and long names, some beyond what a player's slot holds in place.
        static const std::array<std::string, 5> kNames = {"Rex", "Tiny Tyrannosaurus", "Ünïcødé Ñame",
                                                          "a name of twenty-four ch", "ダイナソーの卵を孵す"};
        return kNames[random() % kNames.size()] + std::to_string(random() % 100);
    }

    void post(const std::string& pid) {
        HttpReply r = server->post("f=u&pid=" + pid + "&n=" + encodeFormValue(name()) +
                                   "&s=" + std::to_string(random() % 60));
        // A deleted player's id registers afresh.
        if (r.body.starts_with("ID_"))
            ids.push_back(r.body);
        else
            ASSERT_EQ(r.body, "1");
    }

    // The public board as the database orders it, and every player's rank as it would be on it.
    void expectAnswersAsTheDatabaseHasThem(const std::string& when) {
        std::vector<PlayerDetails> all = backends.store->top(1'000'000, false);
        std::vector<PlayerDetails> board;
        for (const auto& d : all)
            if (!d.held && !d.hidden) board.push_back(d);
        for (int i = 0; i < 12; ++i) {
            int64_t offset = static_cast<int64_t>(random() % (board.size() + 15));
            std::string expected;
            for (size_t at = static_cast<size_t>(offset); at < std::min(board.size(), size_t(offset) + 10);
                 ++at)
                expected += board[at].publicId + ";" + board[at].record.name + ";" +
                            std::to_string(board[at].record.points) + ";";
            EXPECT_EQ(server->post("f=lb&p=" + std::to_string(offset)).body, expected)
                << when << ", offset " << offset;
        }
        for (int i = 0; i < 40; ++i) {
            const std::string& pid = ids[random() % ids.size()];
            auto me = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.record.id == pid; });
            std::string expected = "0";
            if (me != all.end()) {
                auto before = std::count_if(board.begin(), board.end(), [&](const PlayerDetails& d) {
                    return d.record.seq != me->record.seq &&
                           (d.record.points > me->record.points ||
                            (d.record.points == me->record.points && d.record.seq < me->record.seq));
                });
                expected = std::to_string(before + 1) + ";" + std::to_string(me->record.points);
            }
            EXPECT_EQ(server->post("f=gr&pid=" + pid).body, expected) << when << ", " << pid;
            EXPECT_EQ(server->post("f=l&pid=" + pid).body, me == all.end() ? "0" : "1") << when;
        }
    }

    // A random player still there, by the database.
    PlayerDetails somePlayer() {
        for (;;) {
            auto d = backends.store->byPublicId(publicId(ids[random() % ids.size()]));
            if (!d.empty()) return d.front();
        }
    }
    std::mt19937_64 random{20261225};
    std::vector<std::string> ids;
};

TEST_P(MemoryReads, RanksAndPagesAreTheDatabases) {
    for (int i = 0; i < 120; ++i) ids.push_back(server->registerPlayer(name(), 0));
    // Ids the server did not issue, as a database from elsewhere may hold.
    backends.store->insertMany({{"ID_legacy_7", "Old Timer", 33}, {"ID_ABCDEF", "Shouting", 12}});
    backends.ranking->rebuild(*backends.store);
    ids.push_back("ID_legacy_7");
    ids.push_back("ID_ABCDEF");
    auto scramble = [&] {
        for (int i = 0; i < 300; ++i) post(ids[random() % ids.size()]);
        for (int i = 0; i < 4; ++i) {
            PlayerDetails d = somePlayer();
            bool hide = !d.hidden;
            backends.store->setHidden(d.record.seq, hide);
            server->service().changed(d.record.seq, d.record.points);
            PlayerDetails renamed = somePlayer();
            backends.store->rename(renamed.record.seq, name());
            server->service().changed(renamed.record.seq, renamed.record.points);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(server->post("f=del&pid=" + ids[random() % ids.size()]).body, "1");
    };
    scramble();
    expectAnswersAsTheDatabaseHasThem("after posts");
    restart();
    expectAnswersAsTheDatabaseHasThem("after a restart");
    scramble();
    expectAnswersAsTheDatabaseHasThem("after more posts");
    backends.ranking->rebuild(*backends.store);
    PlayerDetails any = somePlayer();
    server->service().changed(any.record.seq, any.record.points); // what was kept is renewed
    expectAnswersAsTheDatabaseHasThem("after a rebuild of the ranks");
}

INSTANTIATE_ON_EACH_BACKEND(MemoryReads);

// The directory against a plain map through random registrations, posts, renames and deletions
// (the id index's deletions move entries up into the gaps they leave).
TEST(PlayerDirectory, FindsWhatAMapFinds) {
    std::mt19937_64 random(7);
    PlayerDirectory directory;
    std::map<std::string, PlayerDirectory::Row> model;
    std::vector<std::string> everIssued;
    auto idFor = [&](int64_t seq) {
        // Mostly the server's form; now and then one it did not issue.
        if (seq % 17 == 0) return "ID_other" + std::to_string(seq);
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(seq));
        return std::string("ID_") + hex;
    };
    int64_t nextSeq = 1;
    for (int step = 0; step < 60'000; ++step) {
        int what = static_cast<int>(random() % 10);
        if (what < 4 || model.empty()) {
            PlayerDirectory::Row row{nextSeq,
                                     idFor(nextSeq),
                                     std::string(random() % 40, 'n'),
                                     static_cast<int64_t>(random() % 1000),
                                     false,
                                     false};
            ++nextSeq;
            directory.put(row);
            model[row.id] = row;
            everIssued.push_back(row.id);
        } else {
            auto it = model.find(everIssued[random() % everIssued.size()]);
            if (it == model.end()) continue;
            PlayerDirectory::Row& row = it->second;
            if (what < 7) {
                row.points = static_cast<int64_t>(random() % 1000);
                row.name = std::string(random() % 40, 'p');
                row.held = random() % 8 == 0;
                directory.posted(row.seq, row.name, row.points, row.held);
            } else if (what < 8) {
                row.hidden = !row.hidden;
                directory.setHidden(row.seq, row.hidden);
            } else {
                directory.remove(row.seq);
                model.erase(it);
            }
        }
    }
    ASSERT_EQ(directory.size(), model.size());
    size_t offBoard = 0;
    for (const auto& id : everIssued) {
        auto found = directory.find(id);
        auto it = model.find(id);
        ASSERT_EQ(found.has_value(), it != model.end()) << id;
        if (!found) continue;
        EXPECT_EQ(found->seq, it->second.seq) << id;
        EXPECT_EQ(found->points, it->second.points) << id;
        auto names = directory.names({found->seq});
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].id, id);
        EXPECT_EQ(names[0].name, it->second.name);
        EXPECT_EQ(names[0].publicId, publicId(id));
        offBoard += it->second.held || it->second.hidden;
    }
    EXPECT_EQ(directory.offBoard().size(), offBoard);
    EXPECT_FALSE(directory.find("ID_00000000000000000000000000000000"));
    EXPECT_FALSE(directory.find("ID_nobody"));
}

// The kept seqs in a table far smaller than the ids put in it: an id is found with its own seq or
// not at all, never with another's; a forgotten id and an id of another form are not found.
TEST(SeqCache, FindsAnIdsOwnSeqOrNothing) {
    SeqCache kept(4096);
    std::mt19937_64 random(11);
    std::vector<std::string> ids;
    for (int64_t seq = 1; seq <= 50'000; ++seq) {
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        ids.push_back(std::string("ID_") + hex);
        kept.keep(ids.back(), seq);
    }
    size_t found = 0;
    for (size_t i = 0; i < ids.size(); ++i)
        if (auto seq = kept.find(ids[i])) {
            ASSERT_EQ(*seq, static_cast<int64_t>(i + 1)) << ids[i];
            ++found;
        }
    EXPECT_GE(found, 4096u / 2); // the last ones put in, mostly
    const std::string& last = ids.back();
    ASSERT_EQ(kept.find(last), 50'000);
    kept.forget(last);
    EXPECT_FALSE(kept.find(last));
    for (const std::string other : {"ID_legacy_7", "ID_ABCDEF0123456789ABCDEF0123456789", ""}) {
        kept.keep(other, 7);
        EXPECT_FALSE(kept.find(other)) << other;
    }
    EXPECT_EQ(kept.bytes(), 4096u * 24);
}

} // namespace
} // namespace clutch::scores::test
