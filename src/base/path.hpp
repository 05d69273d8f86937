// Lexical path operations on "/"-separated paths (no file-system access
// unless stated). Results follow the usual conventions: Clean("") == ".",
// Base("/a/b/") == "b", Dir("a") == ".", Ext("a.tar.gz") == ".gz".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tavro::path {

// Shortest equivalent path: no "." elements, ".." resolved lexically, no
// doubled or trailing separator; "" cleans to ".".
std::string Clean(std::string_view p);
// Joins non-empty elements with "/" and cleans the result ("" when all are empty).
std::string Join(std::string_view a, std::string_view b);
std::string Join(std::string_view a, std::string_view b, std::string_view c);
std::string Join(std::initializer_list<std::string_view> elems);
bool IsAbs(std::string_view p);
// Joined to the working directory when relative, then cleaned.
Result<std::string> Abs(std::string_view p);
// `target` relative to `base` (both cleaned); an error when it cannot be made
// relative (one absolute, the other not).
Result<std::string> Rel(std::string_view base, std::string_view target);
// The extension with its dot, from the last "." in the last element; "" when none.
std::string Ext(std::string_view p);
// The last element ("." for "", "/" for "/").
std::string Base(std::string_view p);
// All but the last element, cleaned.
std::string Dir(std::string_view p);
// Splits into the elements of a cleaned relative path.
std::vector<std::string> Elements(std::string_view p);
// Whether `p` equals `root` or lies beneath it, both cleaned and lexical.
bool Within(std::string_view root, std::string_view p);
// `p` (absolute) moved from beneath `from` to the same place beneath `to`,
// cleaned; `p` as it is when it does not lie beneath `from`.
std::string Reroot(const std::string& p, std::string_view from, std::string_view to);

}  // namespace tavro::path
