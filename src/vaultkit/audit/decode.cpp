// One line of the audit log decoded straight into its Entry, with no
// document tree in between: a line costs its own bytes and what its entry
// holds, and a filter on a line's raw text is checked against this reading.
//
// A line is one JSON object (RFC 8259), white space allowed wherever JSON
// allows it, after an optional byte-order mark:
//   line   = [BOM] ws "{" ws [member *(ws "," ws member)] ws "}" ws
//   member = string ws ":" ws value
// Keys naming Entry's members are matched without regard to case (Unicode
// case folding); other keys are passed over, whatever they hold. time, op,
// actor and manifest take a string, confirmed a boolean, paths an array of
// strings and detail an object of strings; null leaves a member as it was
// (paths and detail: empty, an element or a detail value: ""). A value of
// another type fails the line, as does a number too large for a double.
// Every byte of a string that starts no UTF-8 character reads as U+FFFD.
// A key written twice counts once, where it was first written, with its
// last value; the members are filled key by key in that order. This is what
// reading the line as a JSON document and then filling an Entry from its
// object gives, which is how lines were read before.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.hpp"
#include "vaultkit/audit/audit.hpp"

namespace tavro::audit {

namespace {

// What decoding a line may cost beyond the line itself: its strings, a
// std::string for each path and a map node for each detail value (its pair,
// the tree's links and what the allocator adds). tavro writes whole
// absolute paths and a few detail values, so its lines cost less than twice
// their size; a line built of many tiny strings (`"",` is three bytes and
// costs a 32-byte std::string, `"":"",` six and a 112-byte node) could cost
// eighteen times its size, and is none tavro wrote. An entry is held while
// it is shown, so what it may cost bounds what showing a line of up to
// 64 MiB costs.
constexpr size_t kCostPerLineByte = 3;
constexpr size_t kCostSlack = 64 << 10;
constexpr size_t kDetailNodeCost = sizeof(std::pair<const std::string, std::string>) + 48;
size_t Budget(std::string_view line) { return kCostPerLineByte * line.size() + kCostSlack; }

// Longest key that can name a member: nine characters, each at most a
// six-byte escape.
constexpr size_t kMemberKeyBytes = 64;

enum class Field { time, op, actor, manifest, confirmed, paths, detail, none };
constexpr std::string_view kNames[] = {"time", "op", "actor", "manifest", "confirmed", "paths", "detail"};

Field FieldOf(std::string_view key) {
  if (key.size() > 32) return Field::none;
  const bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const bool same = ascii ? (key.size() == kNames[i].size() &&
                               std::equal(key.begin(), key.end(), kNames[i].begin(),
                                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; }))
                            : str::EqualFold(key, kNames[i]);
    if (same) return static_cast<Field>(i);
  }
  return Field::none;
}

enum class Kind { null, string, boolean, array, object, number };

// Where decoded text goes: counted only, or counted and kept.
struct Sink {
  std::string* out = nullptr;
  size_t size = 0;
  void Add(std::string_view bytes) {
    size += bytes.size();
    if (out) out->append(bytes);
  }
  void Add(char32_t rune) {
    if (!out) {
      size += rune < 0x80 ? 1 : rune < 0x800 ? 2 : rune < 0x10000 ? 3 : 4;
      return;
    }
    const size_t before = out->size();
    str::AppendRune(*out, rune);
    size += out->size() - before;
  }
};

// Whether the digits of a JSON number (its grammar already checked) read
// as a finite double: a JSON reader refuses one that overflows.
bool Finite(std::string_view t) {
  size_t i = t[0] == '-' ? 1 : 0;
  // The value is 0.d1d2... times ten to the `power`, d1 its first digit not
  // zero; only a power of 309 needs a closer look.
  std::string digits;
  int64_t power = 0;
  bool fraction = false;
  bool beyond = false;  // a digit not zero past those kept
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') {
      fraction = true;
      continue;
    }
    if (digits.empty() && t[i] == '0') {
      if (fraction) --power;
      continue;
    }
    if (!fraction) ++power;
    if (digits.size() < 400) {
      digits += t[i];
    } else if (t[i] != '0') {
      beyond = true;
    }
  }
  if (digits.empty()) return true;
  if (i < t.size()) {
    ++i;
    const bool negative = t[i] == '-';
    if (t[i] == '-' || t[i] == '+') ++i;
    int64_t e = 0;
    for (; i < t.size(); ++i) e = std::min<int64_t>(e * 10 + (t[i] - '0'), int64_t{1} << 40);
    power += negative ? -e : e;
  }
  if (power <= 308) return true;
  if (power >= 310) return false;
  if (beyond) digits += '1';
  const std::string near = "0." + digits + "e309";
  double v = 0;
  return std::from_chars(near.data(), near.data() + near.size(), v).ec == std::errc();
}

// A cursor over one line.
class Reader {
 public:
  explicit Reader(std::string_view s, size_t at = 0) : s_(s), at_(at) {}

  std::string_view Line() const { return s_; }
  size_t At() const { return at_; }
  bool Done() const { return at_ == s_.size(); }
  bool Is(char c) const { return at_ < s_.size() && s_[at_] == c; }
  bool Eat(char c) {
    if (!Is(c)) return false;
    ++at_;
    return true;
  }
  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }

  // A string, its text given to `sink`.
  bool String(Sink& sink) {
    if (!Eat('"')) return false;
    for (;;) {
      const size_t run = at_;
      while (at_ < s_.size()) {
        const auto c = static_cast<unsigned char>(s_[at_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++at_;
      }
      if (at_ > run) Text(s_.substr(run, at_ - run), sink);
      if (at_ >= s_.size()) return false;
      const char c = s_[at_++];
      if (c == '"') return true;
      if (c != '\\' || at_ >= s_.size()) return false;  // a control character, or a cut escape
      switch (const char e = s_[at_++]) {
        case '"':
        case '\\':
        case '/':
          sink.Add(std::string_view(&e, 1));
          break;
        case 'b':
          sink.Add("\b");
          break;
        case 'f':
          sink.Add("\f");
          break;
        case 'n':
          sink.Add("\n");
          break;
        case 'r':
          sink.Add("\r");
          break;
        case 't':
          sink.Add("\t");
          break;
        case 'u': {
          auto r = Hex4();
          if (!r || (*r >= 0xDC00 && *r <= 0xDFFF)) return false;
          if (*r >= 0xD800 && *r <= 0xDBFF) {
            if (!Eat('\\') || !Eat('u')) return false;
            auto low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            r = 0x10000 + ((*r - 0xD800) << 10) + (*low - 0xDC00);
          }
          sink.Add(*r);
          break;
        }
        default:
          return false;
      }
    }
  }
  bool Skip() {
    Sink none;
    return String(none);
  }

  bool Number() {
    const size_t start = at_;
    Eat('-');
    if (Eat('0')) {
    } else if (at_ < s_.size() && s_[at_] >= '1' && s_[at_] <= '9') {
      Digits();
    } else {
      return false;
    }
    if (Eat('.') && !Digits()) return false;
    if (Eat('e') || Eat('E')) {
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    return Finite(s_.substr(start, at_ - start));
  }

  bool Word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  // One value of any kind, containers walked without recursion; its kind.
  std::optional<Kind> Value() {
    std::vector<bool> open;  // true: an object
    std::optional<Kind> first;
    for (;;) {
      Space();
      Kind k;
      bool closed = true;  // the value read is whole
      if (Is('{') || Is('[')) {
        const bool object = Eat('{');
        if (!object) Eat('[');
        k = object ? Kind::object : Kind::array;
        Space();
        if (!Eat(object ? '}' : ']')) {
          open.push_back(object);
          closed = false;
          if (object && !MemberKey()) return std::nullopt;
        }
      } else if (Is('"')) {
        if (!Skip()) return std::nullopt;
        k = Kind::string;
      } else if (Is('t') || Is('f')) {
        if (!Word("true") && !Word("false")) return std::nullopt;
        k = Kind::boolean;
      } else if (Is('n')) {
        if (!Word("null")) return std::nullopt;
        k = Kind::null;
      } else {
        if (!Number()) return std::nullopt;
        k = Kind::number;
      }
      if (!first) first = k;
      if (!closed) continue;
      // After a whole value: the next member or element, or the ends of the
      // containers it closes.
      for (;;) {
        if (open.empty()) return first;
        Space();
        if (Eat(',')) {
          if (open.back() && !MemberKey()) return std::nullopt;
          break;
        }
        if (!Eat(open.back() ? '}' : ']')) return std::nullopt;
        open.pop_back();
      }
    }
  }

 private:
  // `"key" :` inside an object.
  bool MemberKey() {
    Space();
    if (!Skip()) return false;
    Space();
    return Eat(':');
  }

  bool Digits() {
    const size_t start = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > start;
  }

  std::optional<char32_t> Hex4() {
    if (at_ + 4 > s_.size()) return std::nullopt;
    char32_t r = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = str::HexDigit(s_[at_++]);
      if (d < 0) return std::nullopt;
      r = (r << 4) | static_cast<char32_t>(d);
    }
    return r;
  }

  // Text between escapes: each byte that starts no UTF-8 character is one
  // U+FFFD.
  static void Text(std::string_view t, Sink& sink) {
    size_t from = 0;
    for (size_t i = 0; i < t.size();) {
      if (static_cast<unsigned char>(t[i]) < 0x80) {
        ++i;
        continue;
      }
      size_t next = i;
      str::DecodeRune(t, next);
      if (next > i + 1) {
        i = next;
        continue;
      }
      sink.Add(t.substr(from, i - from));
      sink.Add(str::kReplacement);
      from = ++i;
    }
    sink.Add(t.substr(from));
  }

  std::string_view s_;
  size_t at_;
};

// One spelling of a member's key, and its last value.
struct Spelling {
  Field field = Field::none;
  size_t rank = 0;       // order of first writing
  size_t at = 0;         // where its last value starts
  Kind kind = Kind::null;
  bool wrong = false;    // that value is of a type the member does not take
  size_t count = 0;      // paths: elements; detail: values
};

// A paths array (or null): its elements counted, `wrong` when one is no
// string or null.
std::optional<Kind> PathsValue(Reader& r, Spelling& sp) {
  if (r.Word("null")) return Kind::null;
  if (!r.Eat('[')) return r.Value();
  r.Space();
  if (r.Eat(']')) return Kind::array;
  for (;;) {
    r.Space();
    if (r.Is('"')) {
      if (!r.Skip()) return std::nullopt;
    } else if (!r.Word("null")) {
      if (!r.Value()) return std::nullopt;
      sp.wrong = true;
    }
    ++sp.count;
    r.Space();
    if (r.Eat(']')) return Kind::array;
    if (!r.Eat(',')) return std::nullopt;
  }
}

// A detail object (or null): its values counted, `wrong` when the last
// value of a key is no string or null.
std::optional<Kind> DetailValue(Reader& r, Spelling& sp) {
  if (r.Word("null")) return Kind::null;
  if (!r.Eat('{')) return r.Value();
  r.Space();
  if (r.Eat('}')) return Kind::object;
  const size_t start = r.At();
  bool odd = false;  // some value is no string: does a later one of its key mend it?
  for (;;) {
    r.Space();
    if (!r.Skip()) return std::nullopt;
    r.Space();
    if (!r.Eat(':')) return std::nullopt;
    r.Space();
    if (r.Is('"')) {
      if (!r.Skip()) return std::nullopt;
    } else if (!r.Word("null")) {
      if (!r.Value()) return std::nullopt;
      odd = true;
    }
    ++sp.count;
    r.Space();
    if (r.Eat('}')) break;
    if (!r.Eat(',')) return std::nullopt;
  }
  if (odd) {
    // Rare: the object is read again, keeping each key's last kind, in a
    // map of its keys that may cost what the entry's detail may.
    const size_t most = Budget(r.Line()) / kDetailNodeCost;
    std::map<std::string, bool> wrong;
    Reader o(r.Line(), start);
    for (;;) {
      o.Space();
      std::string key;
      Sink ks{&key};
      o.String(ks);
      o.Space();
      o.Eat(':');
      o.Space();
      const bool good = o.Is('"') ? o.Skip() : o.Word("null");
      if (!good) o.Value();
      wrong[key] = !good;
      if (wrong.size() > most) return std::nullopt;
      o.Space();
      if (o.Eat('}')) break;
      o.Eat(',');
    }
    sp.wrong = std::any_of(wrong.begin(), wrong.end(), [](const auto& kv) { return kv.second; });
  }
  return Kind::object;
}

// The text of the string at `at`, held in a string of its own size.
std::string StringAt(std::string_view line, size_t at) {
  Sink count;
  Reader(line, at).String(count);
  std::string out;
  out.reserve(count.size);
  Sink keep{&out};
  Reader(line, at).String(keep);
  return out;
}

// What a string costs beyond its std::string: the heap it takes when it is
// too long to be kept inside.
size_t Heap(const std::string& s) { return s.size() > 15 ? s.size() + 1 : 0; }

}  // namespace

bool Decode(std::string_view line, Entry& e) {
  Reader r(line);
  if (line.starts_with("\xEF\xBB\xBF")) r = Reader(line, 3);
  r.Space();
  if (!r.Eat('{')) return false;
  // Each spelling of a member's key, by its text, and its last value.
  std::map<std::string, Spelling> spellings;
  r.Space();
  if (!r.Eat('}')) {
    for (;;) {
      r.Space();
      const size_t keyAt = r.At();
      if (!r.Skip()) return false;
      Field field = Field::none;
      std::string key;
      if (r.At() - keyAt <= kMemberKeyBytes) {
        key = StringAt(line, keyAt);
        field = FieldOf(key);
      }
      r.Space();
      if (!r.Eat(':')) return false;
      r.Space();
      if (field == Field::none) {
        if (!r.Value()) return false;
      } else {
        auto [it, added] = spellings.try_emplace(std::move(key));
        Spelling& sp = it->second;
        if (added) sp.rank = spellings.size();
        sp.field = field;
        sp.at = r.At();
        sp.wrong = false;
        sp.count = 0;
        std::optional<Kind> k = field == Field::paths    ? PathsValue(r, sp)
                                : field == Field::detail ? DetailValue(r, sp)
                                                         : r.Value();
        if (!k) return false;
        sp.kind = *k;
        switch (field) {
          case Field::confirmed:
            sp.wrong = sp.wrong || (*k != Kind::null && *k != Kind::boolean);
            break;
          case Field::paths:
            sp.wrong = sp.wrong || (*k != Kind::null && *k != Kind::array);
            break;
          case Field::detail:
            sp.wrong = sp.wrong || (*k != Kind::null && *k != Kind::object);
            break;
          default:
            sp.wrong = *k != Kind::null && *k != Kind::string;
        }
      }
      r.Space();
      if (r.Eat('}')) break;
      if (!r.Eat(',')) return false;
    }
  }
  r.Space();
  if (!r.Done()) return false;

  // The members, filled spelling by spelling in the order first written.
  std::vector<const Spelling*> order;
  for (const auto& [key, sp] : spellings) {
    if (sp.wrong) return false;
    order.push_back(&sp);
  }
  std::sort(order.begin(), order.end(), [](const Spelling* a, const Spelling* b) { return a->rank < b->rank; });
  const Spelling* last[std::size(kNames)] = {};
  for (const Spelling* sp : order) {
    // null leaves a string or the flag as it was, and empties the others.
    const bool lists = sp->field == Field::paths || sp->field == Field::detail;
    if (lists || sp->kind != Kind::null) last[static_cast<size_t>(sp->field)] = sp;
  }
  const size_t budget = Budget(line);
  size_t cost = 0;
  Entry out;
  std::string* strings[] = {&out.Time, &out.Op, &out.Actor, &out.Manifest};
  for (size_t f = 0; f < std::size(strings); ++f) {
    if (!last[f]) continue;
    *strings[f] = StringAt(line, last[f]->at);
    cost += Heap(*strings[f]);
  }
  if (const Spelling* sp = last[static_cast<size_t>(Field::confirmed)]) out.Confirmed = line[sp->at] == 't';
  if (const Spelling* sp = last[static_cast<size_t>(Field::paths)]; sp && sp->kind == Kind::array) {
    cost += sp->count * sizeof(std::string);
    if (cost > budget) return false;
    out.Paths.reserve(sp->count);
    Reader p(line, sp->at + 1);
    for (size_t i = 0; i < sp->count; ++i) {
      p.Space();
      if (p.Is('"')) {
        const size_t at = p.At();
        p.Skip();
        out.Paths.push_back(StringAt(line, at));
        cost += Heap(out.Paths.back());
        if (cost > budget) return false;
      } else {
        p.Word("null");
        out.Paths.emplace_back();
      }
      p.Space();
      p.Eat(',');
    }
  }
  if (const Spelling* sp = last[static_cast<size_t>(Field::detail)]; sp && sp->kind == Kind::object) {
    Reader d(line, sp->at + 1);
    for (size_t i = 0; i < sp->count; ++i) {
      d.Space();
      const size_t keyAt = d.At();
      d.Skip();
      d.Space();
      d.Eat(':');
      d.Space();
      const size_t valueAt = d.At();
      // A value of another type is followed by a string or null of its key.
      const bool string = d.Is('"');
      const bool good = string ? d.Skip() : d.Word("null");
      if (!good) d.Value();
      d.Space();
      d.Eat(',');
      if (!good) continue;
      std::string key = StringAt(line, keyAt);
      std::string value = string ? StringAt(line, valueAt) : std::string();
      cost += kDetailNodeCost + Heap(key) + Heap(value);
      if (cost > budget) return false;
      out.Detail.insert_or_assign(std::move(key), std::move(value));
    }
  }
  if (cost > budget) return false;
  e = std::move(out);
  return true;
}

bool Mentions(std::string_view line, std::string_view text) {
  // Without an escape, the text of a string is its bytes as written (a byte
  // that starts no character reads as U+FFFD, which no ASCII text holds).
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii || line.find('\\') != std::string_view::npos || line.find(text) != std::string_view::npos;
}

}  // namespace tavro::audit
