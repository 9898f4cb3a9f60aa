#include "ui/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace clutch {

namespace {
constexpr int kFractionDigits = 3;
constexpr double kThousand = 1000;

// Each unit is a thousand times the one before; the first row that holds gives the text.
struct Unit {
    double size;
    const char* name;
};
constexpr Unit kUnits[] = {{1e33, "Dc"}, {1e30, "No"}, {1e27, "Oc"}, {1e24, "Sp"}, {1e21, "Sx"}, {1e18, "Qi"},
                           {1e15, "Qa"}, {1e12, "T"},  {1e9, "B"},   {1e6, "M"},   {1e3, "K"}};
constexpr double kPastUnits = 1e36; // from here on the short form is scientific too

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

std::string scientific(double n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2e", n); // rounding may carry into the power: 9.999e3 -> 1.00e+04
    std::string s = buf;
    const auto e = s.find('e');
    if (e == std::string::npos) return s;
    const long power = std::strtol(s.c_str() + e + 1, nullptr, 10);
    return s.substr(0, e + 1) + std::to_string(power);
}

std::string amounttext(double n, Notation notation) {
    return notation == Notation::Scientific ? bignumber(n, notation) : numbertext(n);
}

std::string bignumber(double n, Notation notation) {
    if (!std::isfinite(n) || n < kThousand) return numbertext(n);
    if (notation == Notation::Scientific || n >= kPastUnits) return scientific(n);
    for (const Unit& u : kUnits)
        if (n >= u.size) return fixed(n / u.size, 2) + u.name;
    return numbertext(n);
}

} // namespace clutch
