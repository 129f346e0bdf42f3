#include "tools/common/fax_number.h"

#include <cstdio>

namespace {

bool Dropped(char c) { return c == ' ' || c == '\t' || c == '.' || c == '(' || c == ')'; }

bool Dialled(char c) { return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == '-' || c == 'P'; }

std::string CharacterShown(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte <= 0x7e) return std::string("\"") + c + "\"";
    char shown[16];
    std::snprintf(shown, sizeof shown, "the byte 0x%02X", byte);
    return shown;
}

// Appends what `written` dials to *out, or says why it cannot be dialled.
bool Clean(std::string_view written, const char* what, std::string* out, std::string* error)
{
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (Dropped(c)) continue;
        if (!Dialled(c)) {
            *error = std::string(what) + " \"" + FaxNumberShown(written) + "\" holds " + CharacterShown(c) +
                     " at character " + std::to_string(i + 1) +
                     "; a fax number has digits, #, *, +, - and P, written with blanks, '.', '(' and ')' if you like";
            return false;
        }
        out->push_back(c);
    }
    return true;
}

}  // namespace

std::string FaxNumberShown(std::string_view written)
{
    constexpr size_t kShown = 32;
    std::string shown;
    for (size_t i = 0; i < written.size() && i < kShown; ++i) {
        const auto byte = static_cast<unsigned char>(written[i]);
        if (byte >= 0x20 && byte <= 0x7e && byte != '\\') {
            shown.push_back(written[i]);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        }
    }
    if (written.size() > kShown) shown += "...";
    return shown;
}

bool FaxNumberDialled(std::string_view written, std::string_view prefix, std::string* dialled, std::string* error)
{
    std::string number;
    if (!Clean(prefix, "the dialling prefix", &number, error)) return false;
    const size_t prefixBytes = number.size();
    if (!Clean(written, "the fax number", &number, error)) return false;
    if (number.size() == prefixBytes) {
        *error = written.empty() ? "an empty fax number"
                                 : "the fax number \"" + FaxNumberShown(written) + "\" has nothing to dial";
        return false;
    }
    if (number.size() > kFaxNumberMaxBytes) {
        *error = "the fax number \"" + FaxNumberShown(written) + "\" dials " + std::to_string(number.size()) +
                 " characters" + (prefixBytes ? " with its prefix" : "") + "; a fax number dials at most " +
                 std::to_string(kFaxNumberMaxBytes);
        return false;
    }
    *dialled = std::move(number);
    return true;
}
