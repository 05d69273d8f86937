// How a line of the audit log was read before it was decoded straight into
// its entry: the whole line parsed as a JSON document (its invalid bytes
// first replaced), then an Entry filled from that document's object. The
// decoder must read every line as this does (except what it refuses as too
// costly to hold), so tests and the fuzz target hold it beside the decoder.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/strings.hpp"
#include "vaultkit/audit/audit.hpp"

namespace tavro::audit::oracle {

using Json = nlohmann::ordered_json;

inline bool String(const Json& v, std::string& out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

inline bool Decode(std::string_view line, Entry& e) {
  Json obj = Json::parse(str::ToValidUTF8(line), nullptr, /*allow_exceptions=*/false);
  if (obj.is_discarded() || !obj.is_object()) return false;
  for (const auto& [key, v] : obj.items()) {
    if (str::EqualFold(key, "time")) {
      if (!String(v, e.Time)) return false;
    } else if (str::EqualFold(key, "op")) {
      if (!String(v, e.Op)) return false;
    } else if (str::EqualFold(key, "actor")) {
      if (!String(v, e.Actor)) return false;
    } else if (str::EqualFold(key, "manifest")) {
      if (!String(v, e.Manifest)) return false;
    } else if (str::EqualFold(key, "confirmed")) {
      if (v.is_null()) continue;
      if (!v.is_boolean()) return false;
      e.Confirmed = v.get<bool>();
    } else if (str::EqualFold(key, "paths")) {
      e.Paths.clear();
      if (v.is_null()) continue;
      if (!v.is_array()) return false;
      for (const auto& p : v) {
        std::string s;
        if (!String(p, s)) return false;
        e.Paths.push_back(std::move(s));
      }
    } else if (str::EqualFold(key, "detail")) {
      e.Detail.clear();
      if (v.is_null()) continue;
      if (!v.is_object()) return false;
      for (const auto& [k, dv] : v.items()) {
        std::string s;
        if (!String(dv, s)) return false;
        e.Detail[k] = std::move(s);
      }
    }
  }
  return true;
}

}  // namespace tavro::audit::oracle
