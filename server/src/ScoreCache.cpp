// The replies kept ready: the leaderboard's pages and the players' ranks, each served while no
// post has changed the board since it was made, and the page rendered once however many ask;
// and the page's text, row by row.
#include "ScoreService.h"

#include <algorithm>
#include <charconv>

#include "Form.h"
#include "Metrics.h"
#include "clutch_scores/PublicId.h"

namespace clutch::scores {

Reply ScoreService::leaderboard(int64_t offset) {
    if (!cachePages_) return {200, renderPage(offset)};
    Reply r;
    r.page = cachedPage(offset);
    return r;
}

std::optional<Reply> ScoreService::cachedReply(std::string_view body, std::string_view* kind) {
    if (!cachePages_ || body.size() > kMaxBodyBytes) return std::nullopt;
    return cachedReply(decodeForm(body), kind);
}

std::optional<Reply> ScoreService::cachedReply(const DecodedForm& form, std::string_view* kind) {
    if (!cachePages_ || !form.ok) return std::nullopt;
    const std::string* f = form.find("f");
    if (f && *f == "gr") {
        const std::string* pid = form.find("pid");
        if (!pid || pid->empty()) return std::nullopt;
        CachedRank& slot = rankSlot(*pid);
        Reply r;
        uint64_t generation = 0, mark = 0;
        {
            std::lock_guard lock(slot.mutex);
            if (!slot.text || slot.pid != *pid) return std::nullopt;
            r.page = slot.text;
            generation = slot.generation;
            mark = slot.mark;
        }
        // Outside the slot's lock: a shared ranking looks at its subscription's socket here.
        if (!current(generation, mark)) return std::nullopt;
        if (kind) *kind = "gr";
        servedFromCache("gr");
        return r;
    }
    const std::string* p = form.find("p");
    if (!f || *f != "lb" || !p) return std::nullopt;
    auto offset = parseWholeNumber(*p);
    if (!offset) return std::nullopt;
    CachedPage& slot = pages_[static_cast<size_t>(*offset / kPageRows) % kCachedPages];
    Reply r;
    uint64_t generation = 0, mark = 0;
    bool rendering = false;
    {
        std::lock_guard lock(slot.mutex);
        if (!slot.text || slot.offset != *offset) return std::nullopt;
        r.page = slot.text;
        generation = slot.generation;
        mark = slot.mark;
        rendering = slot.rendering;
    }
    if (!current(generation, mark) && (ranking_.sharedWithOthers() || !rendering)) return std::nullopt;
    if (kind) *kind = "lb";
    servedFromCache("lb");
    return r;
}

void ScoreService::servedFromCache(std::string_view kind) {
    if (metrics_) metrics_->cacheHit(kind);
}

std::shared_ptr<const std::string> ScoreService::cachedPage(int64_t offset) {
    CachedPage& slot = pages_[static_cast<size_t>(offset / kPageRows) % kCachedPages];
    std::unique_lock lock(slot.mutex);
    for (;;) {
        bool here = slot.text && slot.offset == offset;
        if (here && current(slot.generation, slot.mark)) {
            if (metrics_) metrics_->cacheHit("lb");
            return slot.text;
        }
        if (!slot.rendering) break;
        if (ranking_.sharedWithOthers()) {
            // The page being replaced may predate a post another instance has answered.
            lock.unlock();
            return std::make_shared<const std::string>(renderPage(offset));
        }
        // One rendering is under way: the page it replaces is served meanwhile. Only a page never
        // rendered yet is waited for.
        if (here) return slot.text;
        slot.rendered.wait(lock);
    }
    slot.rendering = true;
    // Read before rendering: a post that lands meanwhile leaves the page marked older than it is.
    uint64_t generation = generation_.load(std::memory_order_acquire);
    std::optional<uint64_t> mark = ranking_.changeMark();
    lock.unlock();
    std::shared_ptr<const std::string> page;
    try {
        page = std::make_shared<const std::string>(renderPage(offset));
    } catch (...) {
        lock.lock();
        slot.rendering = false;
        slot.rendered.notify_all();
        throw;
    }
    lock.lock();
    slot.rendering = false;
    if (mark) {
        slot.generation = generation;
        slot.mark = *mark;
        slot.offset = offset;
        slot.text = page;
    }
    slot.rendered.notify_all();
    return page;
}

std::string ScoreService::renderPage(int64_t offset) {
    std::vector<RankEntry> page = board_.page(offset, kPageRows);
    std::string out;
    out.reserve(64 * page.size());
    if (store_.appendBoardRows(page, out)) return out;
    std::vector<int64_t> seqs;
    seqs.reserve(page.size());
    for (const auto& e : page) seqs.push_back(e.seq);
    // A page is ten rows: looked for one by one.
    std::vector<BoardName> names = store_.names(seqs);
    std::sort(names.begin(), names.end(),
              [](const BoardName& a, const BoardName& b) { return a.seq < b.seq; });
    appendRows(page, names, out);
    return out;
}

void ScoreService::appendRows(const std::vector<RankEntry>& page, const std::vector<BoardName>& names,
                              std::string& out) {
    for (const auto& e : page) {
        auto it = std::lower_bound(names.begin(), names.end(), e.seq,
                                   [](const BoardName& n, int64_t seq) { return n.seq < seq; });
        // Ranked but not stored: only a foreign entry in a shared rank set.
        if (it == names.end() || it->seq != e.seq) continue;
        out += rowText(*it);
        appendPoints(e.points, out);
    }
}

void ScoreService::appendPoints(int64_t points, std::string& out) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, points).ptr);
    out += ';';
}

std::string ScoreService::rowText(const BoardName& n) {
    std::string row = n.publicId.empty() ? publicId(n.id) : n.publicId;
    row += ';';
    row += n.name;
    row += ';';
    return row;
}

void ScoreService::keepPage(int64_t offset, uint64_t generation, uint64_t mark,
                            std::shared_ptr<const std::string> page) {
    CachedPage& slot = pages_[static_cast<size_t>(offset / kPageRows) % kCachedPages];
    std::lock_guard lock(slot.mutex);
    slot.generation = generation;
    slot.mark = mark;
    slot.offset = offset;
    slot.text = std::move(page);
}

Reply ScoreService::keptRank(const std::string& pid, std::string text, uint64_t generation,
                             std::optional<uint64_t> mark) {
    if (!mark) return {200, std::move(text)};
    Reply reply;
    reply.page = std::make_shared<const std::string>(std::move(text));
    CachedRank& slot = rankSlot(pid);
    std::lock_guard lock(slot.mutex);
    slot.generation = generation;
    slot.mark = *mark;
    slot.pid = pid;
    slot.text = reply.page;
    return reply;
}

} // namespace clutch::scores
