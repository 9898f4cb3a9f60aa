#include "platform/ListSerializer.h"

#include "platform/SaveStore.h"

#include <nlohmann/json.hpp>

namespace clutch {

namespace {
void appendNumber(std::string& out, double v) { out += formatStoredNumber(v); }

bool readNumber(const nlohmann::json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return std::isfinite(out);
}
} // namespace

std::string encodeList(const std::vector<double>& list) {
    std::string out = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        appendNumber(out, list[i]);
    }
    out += ']';
    return out;
}

std::optional<std::vector<double>> decodeList(std::string_view text) {
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(j.size());
    for (const auto& e : j) {
        double v;
        if (!readNumber(e, v)) return std::nullopt;
        out.push_back(v);
    }
    return out;
}

std::string encodeTable(const std::vector<TableRow>& table) {
    std::string out = "[";
    for (size_t i = 0; i < table.size(); ++i) {
        if (i) out += ',';
        out += '[';
        appendNumber(out, table[i][0]);
        out += ',';
        appendNumber(out, table[i][1]);
        out += ']';
    }
    out += ']';
    return out;
}

std::optional<std::vector<TableRow>> decodeTable(std::string_view text) {
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<TableRow> out;
    out.reserve(j.size());
    for (const auto& row : j) {
        if (!row.is_array() || row.size() != 2) return std::nullopt;
        TableRow r;
        if (!readNumber(row[0], r[0]) || !readNumber(row[1], r[1])) return std::nullopt;
        out.push_back(r);
    }
    return out;
}

} // namespace clutch
