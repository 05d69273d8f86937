// Package-private pieces shared by catalog.cpp, match.cpp and builtins.cpp.
#pragma once

#include <memory>
#include <vector>

#include <re2/re2.h>

#include "vaultkit/config/config.hpp"
#include "vaultkit/doctypes/doctypes.hpp"

namespace tavro::doctypes::detail {

// The built-in document types, in their fixed table order.
std::vector<config::DocType> BuiltinDocTypes();

// Options of every catalog expression: UTF-8, leftmost-first, Perl classes,
// and no logging (a bad vault expression is reported as an error value).
RE2::Options RegexOptions();

// A letter, a mark or a digit of any script: what a word is made of when a
// keyword must stand whole.
bool WordRune(char32_t r);
// The expression of a keyword's phrase: its words whatever their case, each
// run of its blanks any run of white space. Where it may stand is KeywordEnds'.
std::string KeywordExpression(std::string_view keyword);
// Which ends of a keyword are part of a word, and so must not go on into a
// longer one ("relevé" both, "c++" only its start).
KeywordEnds WordEnds(std::string_view keyword);
// Whether the phrase `re` finds in `lower` stands whole somewhere: no word
// rune beside an end that `ends` guards.
bool StandsWhole(const RE2& re, KeywordEnds ends, std::string_view lower);

// The keyword and pattern sets over `types`, or nullptr when they cannot be
// built (Score then runs each expression on its own).
std::shared_ptr<const Prefilter> BuildPrefilter(const std::vector<DocType>& types);

}  // namespace tavro::doctypes::detail
