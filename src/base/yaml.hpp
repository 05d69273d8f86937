// Strict YAML decoding over yaml-cpp: the syntax checked first by libyaml,
// one document, no duplicate keys, and records decoded from a declared set
// of keys so a misspelt key fails instead of being ignored. Every message
// begins "yaml: line N: ".
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "base/error.hpp"
#include "base/problem.hpp"

namespace tavro::yaml {

// The line (from 1) of the key path `key` in `root`, or of the deepest part
// of it that is there (the entry a missing key belongs in); 0 when not even
// the first part is. A mapping's key is placed on the line its key is
// written on, a list item on its own.
int LineOf(const YAML::Node& root, std::string_view key);

// Parses exactly one document. No document at all (empty text, only
// comments), a second document, a duplicate key in any mapping, nesting
// deeper than 256 and every syntax error (an unterminated quoted scalar
// included) fail. Aliases are not expanded into copies.
Result<YAML::Node> Load(std::string_view text);

// Decoders of one value. `key` is the value's key path, used in messages
// ("classify.min_confidence"); callers reach these through Field/DecodeMap.
// A scalar that was quoted is text, never a number or a boolean.
Status Decode(const YAML::Node& node, const std::string& key, std::string& out);  // text as written
Status Decode(const YAML::Node& node, const std::string& key, int64_t& out);
Status Decode(const YAML::Node& node, const std::string& key, double& out);
Status Decode(const YAML::Node& node, const std::string& key, bool& out);
Status Decode(const YAML::Node& node, const std::string& key, std::optional<bool>& out);
Status Decode(const YAML::Node& node, const std::string& key, std::vector<std::string>& out);
// A mapping of text to text, in file order.
Status Decode(const YAML::Node& node, const std::string& key,
              std::vector<std::pair<std::string, std::string>>& out);

// One declared key of a record and how its value is decoded. `decode` gets
// the value node and the value's key path.
struct Field {
  std::string_view key;
  std::function<Status(const YAML::Node& value, const std::string& path)> decode;
};

// A field decoded by one of the Decode overloads above into `out`.
template <class T>
Field F(std::string_view key, T& out) {
  return Field{key, [&out](const YAML::Node& n, const std::string& p) { return Decode(n, p, out); }};
}

// "parent.key", or "key" at the top (empty parent).
std::string KeyPath(std::string_view parent, std::string_view key);

// Decodes the mapping `node` (at key path `path`, empty for the document)
// through `fields`. A key not declared fails naming it; a null value leaves
// its field untouched; a null `node` is an empty record.
Status DecodeMap(const YAML::Node& node, const std::string& path, std::initializer_list<Field> fields);

// Calls `each` for every element of the sequence `node`, with the element's
// key path ("people[2]", counted from 0). A null `node` is an empty list.
Status DecodeSeq(const YAML::Node& node, const std::string& path,
                 const std::function<Status(const YAML::Node&, const std::string&)>& each);

// Calls `each` for every entry of a mapping whose keys are free, in file
// order, null values included. A null `node` is an empty mapping.
Status DecodeEntries(
    const YAML::Node& node, const std::string& path,
    const std::function<Status(const std::string& key, const YAML::Node&, const std::string&)>& each);

// A scalar that reads back as exactly `s`: plain when that is unambiguous,
// else double-quoted with escapes. Invalid UTF-8 bytes cannot be written in
// YAML and come back as U+FFFD.
std::string QuoteScalar(std::string_view s);

}  // namespace tavro::yaml
