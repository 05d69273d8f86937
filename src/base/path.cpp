#include "base/path.hpp"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace tavro::path {

namespace {

// Whether Clean would return `p` unchanged: no empty, "." or trailing
// element, and ".." only as the leading run of a relative path. Most paths
// handed to Clean already are, and are then copied whole.
bool IsClean(std::string_view p) {
  if (p.empty()) return false;
  if (p == "/") return true;
  if (p.back() == '/') return false;
  const bool rooted = p[0] == '/';
  bool leadingDotDots = !rooted;
  size_t i = rooted ? 1 : 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view el = p.substr(i, j - i);
    if (el.empty() || el == ".") return false;
    if (el == "..") {
      if (!leadingDotDots) return false;
    } else {
      leadingDotDots = false;
    }
    i = j + 1;
  }
  return true;
}

}  // namespace

std::string Clean(std::string_view p) {
  if (IsClean(p)) return std::string(p);
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  const size_t n = p.size();
  std::string out;
  out.reserve(n);
  // `dotdot` marks where ".." can no longer back up (after the root or a
  // leading run of "..").
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out += '/';
    r = dotdot = 1;
  }
  while (r < n) {
    if (p[r] == '/') {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || p[r + 1] == '/')) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || p[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      size_t end = p.find('/', r);
      if (end == std::string_view::npos) end = n;
      out.append(p.substr(r, end - r));
      r = end;
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::initializer_list<std::string_view> elems) {
  std::string joined;
  bool any = false;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (any) joined += '/';
    joined += e;
    any = true;
  }
  return any ? Clean(joined) : std::string();
}

std::string Join(std::string_view a, std::string_view b) { return Join({a, b}); }

std::string Join(std::string_view a, std::string_view b, std::string_view c) { return Join({a, b, c}); }

bool IsAbs(std::string_view p) { return !p.empty() && p[0] == '/'; }

Result<std::string> Abs(std::string_view p) {
  if (IsAbs(p)) return Clean(p);
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return Fail(Error::FromErrno(errno, "getcwd"));
  return Join(buf, p);
}

Result<std::string> Rel(std::string_view basepath, std::string_view targpath) {
  std::string base = Clean(basepath);
  std::string targ = Clean(targpath);
  if (targ == base) return std::string(".");
  if (base == ".") base.clear();
  const bool baseSlashed = !base.empty() && base[0] == '/';
  const bool targSlashed = !targ.empty() && targ[0] == '/';
  auto cannot = [&] { return Failf("Rel: can't make {} relative to {}", targpath, basepath); };
  if (baseSlashed != targSlashed) return cannot();

  // Position base[b0:bi] and targ[t0:ti] at the first differing elements.
  const size_t bl = base.size(), tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    if (std::string_view(targ).substr(t0, ti - t0) != std::string_view(base).substr(b0, bi - b0)) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  if (std::string_view(base).substr(b0, bi - b0) == "..") return cannot();
  if (b0 != bl) {
    // Base elements left: go up before going down.
    std::string out = "..";
    for (size_t i = b0; i < bl; ++i) {
      if (base[i] == '/') out += "/..";
    }
    if (t0 != tl) {
      out += '/';
      out.append(targ, t0);
    }
    return out;
  }
  return targ.substr(t0);
}

std::string Ext(std::string_view p) {
  for (size_t i = p.size(); i > 0 && p[i - 1] != '/'; --i) {
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  }
  return "";
}

std::string Base(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return "/";
  size_t slash = p.rfind('/');
  if (slash != std::string_view::npos) p.remove_prefix(slash + 1);
  return std::string(p);
}

std::string Dir(std::string_view p) {
  size_t slash = p.rfind('/');
  return Clean(slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1));
}

std::vector<std::string> Elements(std::string_view p) {
  std::vector<std::string> out;
  std::string c = Clean(p);
  if (c == ".") return out;
  size_t start = 0;
  while (start <= c.size()) {
    size_t slash = c.find('/', start);
    if (slash == std::string::npos) slash = c.size();
    if (slash > start) out.push_back(c.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool Within(std::string_view root, std::string_view p) {
  std::string r = Clean(root);
  std::string c = Clean(p);
  if (IsAbs(r) != IsAbs(c)) return false;
  if (r == ".") return c != ".." && !c.starts_with("../");
  if (c == r) return true;
  if (r == "/") return true;
  return c.size() > r.size() && c.starts_with(r) && c[r.size()] == '/';
}

std::string Reroot(const std::string& p, std::string_view from, std::string_view to) {
  if (from.empty() || !IsAbs(p) || !IsAbs(from) || !Within(from, p)) return p;
  auto rel = Rel(from, p);
  return rel ? Clean(Join(to, *rel)) : p;
}

}  // namespace tavro::path
