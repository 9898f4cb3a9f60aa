#include "ui/NumberText.h"

#include <cmath>
#include <cstdio>

namespace clutch {

namespace {
constexpr int kFractionDigits = 3;
constexpr double kBillion = 1000000000, kMillion = 1000000, kThousand = 1000;

std::string fixed(double v, int decimals) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}
} // namespace

std::string numbertext(double n) {
    if (!std::isfinite(n)) return "0";
    std::string s = fixed(n, kFractionDigits);
    // Drop trailing zeros of the fraction, then a bare point.
    if (auto dot = s.find('.'); dot != std::string::npos) {
        size_t end = s.size();
        while (end > dot + 1 && s[end - 1] == '0') --end;
        if (end == dot + 1) end = dot;
        s.resize(end);
    }
    if (s == "-0") s = "0"; // a tiny negative fraction or -0 is written as 0
    return s;
}

std::string bignumber(double n) {
    if (n >= kBillion) return fixed(n / kBillion, 2) + "B";
    if (n >= kMillion) return fixed(n / kMillion, 2) + "M";
    if (n >= kThousand) return fixed(n / kThousand, 2) + "K";
    return numbertext(n);
}

} // namespace clutch
