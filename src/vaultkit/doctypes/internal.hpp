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

// The keyword and pattern sets over `types`, or nullptr when they cannot be
// built (Score then runs each expression on its own).
std::shared_ptr<const Prefilter> BuildPrefilter(const std::vector<DocType>& types);

}  // namespace tavro::doctypes::detail
