#pragma once

#include <string>
#include <string_view>

namespace http {

// From a request target, as read from the request line (bytes >= 128 already read as "?"), to the
// pieces that the request record carries. Pure functions; no I/O.

// The query: the target's text after its first "?"; empty without one.
std::string_view TargetQuery(std::string_view target);

// The decoded path of a request target:
//  1. the query (from the first "?") is cut off; a target of "*" gives "*";
//  2. every "\" becomes "/", from the start or from after the first ":" (and after the two
//     characters following it when both are "/" or "\"), up to the first "#"; then the first "#"
//     and all after it are dropped;
//  3. in absolute form (scheme "://" authority ...) only what follows the authority counts, with
//     a "/" put before it ("/" when nothing follows);
//  4. the rest is split after its last "/", and each part is percent-decoded by itself
//     (PercentDecode) and read as UTF-8 into ISO-8859-1 (Utf8ToLatin1).
// Dot segments, NUL bytes and "\" from escapes are kept; nothing is refused.
std::string DecodedPathOf(std::string_view target);

// Left-to-right percent-decoding into bytes: "%XX" gives that byte, "%uXXXX" (or "%U") gives the
// UTF-16 code unit in UTF-8; escape characters that are not all hexadecimal digits are dropped
// with their "%" (and "u"); an escape cut short by the end of the text uses the characters that
// are there; a lone "%" at the end gives nothing; every other character, "+" included, stays.
std::string PercentDecode(std::string_view text);

// Reads bytes as UTF-8 and writes ISO-8859-1: characters above 255 become "?", and so does each
// byte that does not start a well-formed sequence (overlong forms included). A UTF-16 surrogate
// encoded on its own in three bytes counts as one character, so it becomes one "?".
std::string Utf8ToLatin1(std::string_view bytes);

}  // namespace http
