// The one rule for a fax number, shared by every program that takes one (faxrender, the fax
// queue's filter, faxsend), so a number one of them accepts is never refused by another further
// down the road. People write numbers with blanks, dots and brackets ("+7 (495) 555-01-01",
// "555.010.0100"); those are dropped, as CUPS's own fax-out mapping drops them. What is dialled
// is digits, '#', '*', '+', '-' and 'P' (a pause); any other character refuses the number, named,
// because it could only be a mistake or an attempt to reach the fax job's command lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The fax block holds a number in 64 bytes with its terminating NUL.
inline constexpr size_t kFaxNumberMaxBytes = 63;

// The number as written, made the number that is dialled, with `prefix` (a queue's dialling
// prefix, itself under the same rule; may be empty) before it. False with *error saying which
// character is refused, or that nothing is left to dial, or that the result is too long; the
// number is shown in the message cut to a readable length, its unprintable bytes escaped.
bool FaxNumberDialled(std::string_view written, std::string_view prefix, std::string* dialled, std::string* error);

// The number as a message may show it: printable ASCII as it stands, every other byte as \xNN,
// cut after 32 characters with "..." behind.
std::string FaxNumberShown(std::string_view written);
