// The form decoder's fuzz target: decoding, then the name and number checks on every value, must
// never crash, and what they return must keep the promises the protocol depends on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Form.h"

using namespace clutch::scores;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    DecodedForm form = decodeForm(body);
    if (!form.ok) {
        check(!form.error.empty() && form.fields.empty());
        return 0;
    }
    check(form.fields.size() <= kMaxFormFields);
    for (const auto& f : form.fields) {
        // Re-encoding a decoded value and decoding it again gives the same value.
        DecodedForm again = decodeForm("v=" + encodeFormValue(f.value));
        check(again.ok && again.fields.size() == 1 && again.fields[0].value == f.value);

        std::string name = sanitizeName(f.value);
        check(isValidUtf8(name));
        check(name.find(';') == std::string::npos);
        size_t chars = 0;
        for (unsigned char c : name) {
            check(c >= 0x20 && c != 0x7F);
            if ((c & 0xC0) != 0x80) ++chars;
        }
        check(chars <= kMaxNameChars);
        check(sanitizeName(name) == name); // a stored name passes through unchanged

        if (auto n = parseWholeNumber(f.value)) check(*n >= 0 && *n <= kMaxWholeNumber);
    }
    return 0;
}
