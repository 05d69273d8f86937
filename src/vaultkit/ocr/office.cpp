// The office tier: .docx, .xlsx and .pptx read in memory (libzip over the
// file's bytes, expat over each part), every size, count and depth capped,
// because the file may have been made to hurt whoever opens it.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <expat.h>
#include <fmt/format.h>
#include <zip.h>

#include "base/fs.hpp"
#include "base/path.hpp"
#include "base/strings.hpp"
#include "vaultkit/ocr/internal.hpp"
#include "vaultkit/ocr/ocr.hpp"

namespace tavro::ocr {

namespace detail {

namespace {

bool isWordNS(std::string_view ns) {
  return ns == "http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
         ns == "http://purl.oclc.org/ooxml/wordprocessingml/main";
}
bool isSheetNS(std::string_view ns) {
  return ns == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         ns == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}
bool isDrawNS(std::string_view ns) {
  return ns == "http://schemas.openxmlformats.org/drawingml/2006/main" ||
         ns == "http://purl.oclc.org/ooxml/drawingml/main";
}

// A namespace declaration attribute: "xmlns" or "xmlns:<prefix>".
bool isDeclaration(std::string_view attr) { return attr == "xmlns" || str::HasPrefix(attr, "xmlns:"); }

std::string_view localName(std::string_view qualified) {
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

Error xmlErr(std::string_view doc, std::string_view part, const Error& e, std::string_view tier = "office") {
  if (e.Is(errXMLTooDeep)) return Error::Wrap(fmt::format("{}: {}: {}: {}", tier, doc, part, e.Message()), e);
  return Error::Wrap(fmt::format("{}: {}: {} is not valid XML: {}", tier, doc, part, e.Message()), e);
}

Error notOfficeArchive(std::string_view base, std::string_view ext, const Error& why,
                       std::string_view tier = "office") {
  const Sentinel& what = ext == ".odt" ? ErrNotOpenDocumentArchive : ErrNotOfficeArchive;
  return Error::Wrap(fmt::format("{}: {}: {} -- {} is a ZIP of XML parts and this is not one: {}", tier, base,
                                 what.text, officeFormatNoun(ext), why.Message()),
                     what);
}

// What a format reader does with the elements of its namespace. Elements
// named in `captures` arrive whole, as the character data directly inside
// them (what nested children hold is skipped).
class xmlReader {
 public:
  virtual ~xmlReader() = default;
  virtual void start(std::string_view, const XML_Char**) {}
  virtual void end(std::string_view) {}
  virtual void captured(std::string_view, std::string&&) {}
  // Character data outside captured elements (mixed content).
  virtual void text(std::string_view) {}
  // Set by a reader to end the walk with its own (complete) error.
  std::optional<Error> err;
  // Set by a reader that needs no more of the part.
  bool done = false;
};

// Walks one part with expat: UTF-8 only, no document type declaration (so
// no entity is ever defined, let alone expanded), depth counted here. Stops
// quietly once the sink is full; a reader error ends the walk with it.
class xmlWalk {
 public:
  static constexpr size_t kCaptureLimit = static_cast<size_t>(kTextLimit) + 1;

  xmlWalk(bool (*inNS)(std::string_view), std::initializer_list<std::string_view> captures,
          xmlReader& r, textSink& sink)
      : inNS_(inNS), captures_(captures), r_(r), sink_(sink) {}

  // A whole part.
  tavro::Status run(std::string_view xml) {
    if (auto s = feed(xml); !s) return s;
    return finish();
  }

  // A part in slices, in order, as they are inflated; finish() after the
  // last. After an error or a full sink, what follows is ignored.
  tavro::Status feed(std::string_view xml) {
    if (ended_) return {};
    if (!parser_) {
      // An empty part holds no element; that is an end of input, not an
      // error. Leading white space waits until more than that comes.
      if (!head_.empty()) {
        head_.append(xml);
        xml = head_;
      }
      if (str::TrimSpace(xml).empty()) {
        if (head_.empty()) head_.assign(xml);
        return {};
      }
      // expat detects UTF-16 by its byte-order mark or its zero bytes whatever
      // encoding it is given, so those are refused before it sees them.
      if (str::HasPrefix(xml, "\xFE\xFF") || str::HasPrefix(xml, "\xFF\xFE")) {
        return end(Fail(Error("the part is UTF-16, but only UTF-8 is read")));
      }
      if (auto s = start(); !s) return end(s);
    }
    if (xml.find('\0') != std::string_view::npos) {
      return end(Fail(Error("the part holds a NUL byte, which UTF-8 XML never does")));
    }
    // expat takes an int length: fed in slices.
    constexpr size_t kSlice = 1 << 20;
    while (!xml.empty()) {
      const size_t n = std::min(kSlice, xml.size());
      if (auto s = parse(xml.substr(0, n), false); !s || ended_) return s;
      xml.remove_prefix(n);
    }
    return {};
  }

  // Whether the walk has stopped (an error, a full sink or a reader done):
  // the rest of the part need not be inflated.
  bool ended() const { return ended_; }

  tavro::Status finish() {
    if (ended_ || !parser_) return {};
    auto s = parse({}, true);
    ended_ = true;
    return s;
  }

 private:
  tavro::Status start() {
    // Prefixes are resolved here rather than by expat: its namespace mode
    // builds an expanded name for every element, which doubled the parse.
    owned_.reset(XML_ParserCreate("UTF-8"));
    if (!owned_) return Fail(Error("out of memory"));
    parser_ = owned_.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &xmlWalk::onStart, &xmlWalk::onEnd);
    XML_SetCharacterDataHandler(parser_, &xmlWalk::onText);
    XML_SetXmlDeclHandler(parser_, &xmlWalk::onDecl);
    XML_SetStartDoctypeDeclHandler(parser_, &xmlWalk::onDoctype);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    return {};
  }

  // One slice through expat; a reader's error, a full sink or bad XML ends the walk.
  tavro::Status parse(std::string_view slice, bool last) {
    XML_Status st = XML_Parse(parser_, slice.data(), static_cast<int>(slice.size()), last);
    if (err_) return end(Fail(*err_));
    if (stopped_) return end({});
    if (st != XML_STATUS_OK) {
      return end(Failf("line {}, column {}: {}", XML_GetCurrentLineNumber(parser_),
                       XML_GetCurrentColumnNumber(parser_) + 1,
                       str::AsciiLower(XML_ErrorString(XML_GetErrorCode(parser_)))));
    }
    return {};
  }

  tavro::Status end(tavro::Status s) {
    ended_ = true;
    return s;
  }

  void fail(Error e) {
    if (!err_) err_ = std::move(e);
    XML_StopParser(parser_, XML_FALSE);
  }
  void stop() {
    stopped_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }
  bool captured(std::string_view local) const {
    return std::find(captures_.begin(), captures_.end(), local) != captures_.end();
  }

  // Declarations on the element just opened, in effect until it closes.
  void declare(const XML_Char** attrs) {
    for (size_t i = 0; attrs[i]; i += 2) {
      if (attrs[i][0] != 'x' || !isDeclaration(attrs[i])) continue;
      std::string_view a = attrs[i];
      std::string prefix(a == "xmlns" ? "" : a.substr(6));
      bindings_[prefix].push_back({inNS_(attrs[i + 1]), open_});
      declared_.push_back({std::move(prefix), open_});
      last_.reset();
    }
  }
  void undeclare() {
    while (!declared_.empty() && declared_.back().second == open_) {
      bindings_.find(declared_.back().first)->second.pop_back();
      declared_.pop_back();
      last_.reset();
    }
  }
  // The element's local name, when its namespace is the format's; an
  // unbound prefix is no namespace, which no reader asks for. A hash of
  // prefixes, so a part declaring thousands of them costs no more per element.
  // Nearly every element of a part shares one prefix: the last answer is
  // kept until a declaration comes or goes.
  std::optional<std::string_view> resolve(std::string_view name) {
    size_t colon = name.find(':');
    std::string_view prefix = colon == std::string_view::npos ? "" : name.substr(0, colon);
    if (!last_ || last_->first != prefix) {
      auto it = bindings_.find(prefix);
      last_.emplace(std::string(prefix), it != bindings_.end() && !it->second.empty() && it->second.back().ours);
    }
    if (!last_->second) return std::nullopt;
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }

  static void onStart(void* u, const XML_Char* name, const XML_Char** attrs) {
    auto* w = static_cast<xmlWalk*>(u);
    if (w->err_ || w->stopped_) return;
    if (w->capDepth_ > 0) {
      // Counting the captured element as level 1.
      if (++w->capDepth_ > kOfficeMaxDepth) w->fail(errXMLTooDeep);
      return;
    }
    if (w->sink_.full()) return w->stop();
    if (++w->depth_ > kOfficeMaxDepth) return w->fail(errXMLTooDeep);
    ++w->open_;
    w->declare(attrs);
    auto local = w->resolve(name);
    if (!local) return;
    if (w->captured(*local)) {
      w->capDepth_ = 1;
      w->capName_ = *local;
      w->capText_.clear();
      --w->depth_;  // the element's whole content is consumed here
      return;
    }
    w->r_.start(*local, attrs);
  }

  static void onEnd(void* u, const XML_Char* name) {
    auto* w = static_cast<xmlWalk*>(u);
    if (w->err_ || w->stopped_) return;
    if (w->capDepth_ > 0) {
      if (--w->capDepth_ > 0) return;
      w->r_.captured(w->capName_, std::move(w->capText_));
    } else {
      if (w->sink_.full()) return w->stop();
      --w->depth_;
      if (auto local = w->resolve(name)) w->r_.end(*local);
    }
    w->undeclare();
    --w->open_;
    if (w->r_.err) {
      w->fail(*w->r_.err);
    } else if (w->r_.done) {
      w->stop();
    }
  }

  static void onText(void* u, const XML_Char* s, int len) {
    auto* w = static_cast<xmlWalk*>(u);
    if (w->capDepth_ == 1) {
      // No reader keeps more of one element than the text limit, and one
      // byte past it shows the cut: a string of 60 MB costs 1 MiB here.
      if (w->capText_.size() < kCaptureLimit) {
        w->capText_.append(s, std::min(static_cast<size_t>(len), kCaptureLimit - w->capText_.size()));
      }
    } else if (w->capDepth_ == 0 && !w->err_ && !w->stopped_) {
      w->r_.text(std::string_view(s, static_cast<size_t>(len)));
    }
  }

  static void onDecl(void* u, const XML_Char*, const XML_Char* encoding, int) {
    auto* w = static_cast<xmlWalk*>(u);
    if (encoding && !str::EqualFold(encoding, "utf-8")) {
      w->fail(Errorf("encoding {} declared, but only UTF-8 is read", str::Quote(encoding)));
    }
  }

  static void onDoctype(void* u, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<xmlWalk*>(u)->fail(Error("a document type declaration is not allowed"));
  }

  bool (*inNS_)(std::string_view);
  std::vector<std::string_view> captures_;
  xmlReader& r_;
  textSink& sink_;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> owned_{nullptr, &XML_ParserFree};
  XML_Parser parser_ = nullptr;
  std::string head_;  // leading white space, held until the part proves not empty
  bool ended_ = false;
  struct binding {
    bool ours;  // the namespace passes the format's test
    int depth;
  };
  struct prefixHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<binding>, prefixHash, std::equal_to<>> bindings_;
  std::vector<std::pair<std::string, int>> declared_;  // prefix, depth; in order, for undeclare
  std::optional<std::pair<std::string, bool>> last_;  // prefix, ours
  int open_ = 0;  // elements open outside captured content
  int depth_ = 0;
  int capDepth_ = 0;
  std::string capName_;
  std::string capText_;
  std::optional<Error> err_;
  bool stopped_ = false;
};

// A paragraph buffer flushed as one line at each paragraph's end.
class paragraphs : public xmlReader {
 public:
  paragraphs(textSink& sink, bool tabs) : sink_(sink), tabs_(tabs) {}
  void start(std::string_view local, const XML_Char**) override {
    if (local == "br" || (tabs_ && local == "cr")) {
      buf_ += '\n';
    } else if (tabs_ && local == "tab") {
      buf_ += '\t';
    }
  }
  void end(std::string_view local) override {
    if (local == "p") flush();
  }
  void captured(std::string_view, std::string&& text) override { buf_ += text; }
  void flush() {
    sink_.line(buf_);
    buf_.clear();
  }

 private:
  textSink& sink_;
  bool tabs_;  // WordprocessingML's cr and tab; DrawingML has neither
  std::string buf_;
};

// Word 2003 XML keeps comments inline, as annotations around paragraphs of
// their own; those are not the document's text.
class wordMLReader : public paragraphs {
 public:
  explicit wordMLReader(textSink& sink) : paragraphs(sink, true) {}
  void start(std::string_view local, const XML_Char** attrs) override {
    if (skip_ > 0 || (local == "annotation" && isComment(attrs))) {
      ++skip_;
      return;
    }
    paragraphs::start(local, attrs);
  }
  void end(std::string_view local) override {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    paragraphs::end(local);
  }
  void captured(std::string_view local, std::string&& text) override {
    if (skip_ == 0) paragraphs::captured(local, std::move(text));
  }

 private:
  static bool isComment(const XML_Char** attrs) {
    for (size_t i = 0; attrs[i]; i += 2) {
      if (localName(attrs[i]) == "type" && std::string_view(attrs[i + 1]) == "Word.Comment") return true;
    }
    return false;
  }
  int skip_ = 0;
};

// A phonetic reading (rPh) glosses part of a string for sorting and input;
// it is not part of the cell's text.
class sharedStringsReader : public xmlReader {
 public:
  explicit sharedStringsReader(size_t maxStrings) : max_(maxStrings) {}
  void start(std::string_view local, const XML_Char**) override {
    if (local == "rPh") ++phonetic_;
    if (local != "si") return;
    buf_.clear();
    inItem_ = true;
    phonetic_ = 0;
  }
  void end(std::string_view local) override {
    if (local == "rPh" && phonetic_ > 0) --phonetic_;
    if (local != "si") return;
    inItem_ = false;
    // Checked as the table grows, so a part of millions of items never
    // builds a table of millions: a large workbook's first rows quote its
    // first strings, and the text cap ends the read long before the rest.
    if (table.size() >= max_) {
      table.cut = true;
      done = true;
      return;
    }
    table.push(buf_);
    buf_.clear();
  }
  void captured(std::string_view, std::string&& text) override {
    // Of an item in many runs, too, no more than a cell can show.
    constexpr size_t kLimit = static_cast<size_t>(kTextLimit) + 1;
    if (inItem_ && phonetic_ == 0) buf_.append(text, 0, kLimit - std::min(kLimit, buf_.size()));
  }
  StringTable table;

 private:
  size_t max_;
  std::string buf_;
  bool inItem_ = false;
  int phonetic_ = 0;  // rPh elements open
};

// A shared-strings part read whole or in slices.
class sharedStringsParse {
 public:
  sharedStringsParse(std::string_view doc, std::string_view part, textSink& sink, size_t maxStrings)
      : doc_(doc), part_(part), r_(maxStrings), w_(isSheetNS, {"t"}, r_, sink) {}
  tavro::Status feed(std::string_view xml) { return checked(w_.feed(xml)); }
  bool ended() const { return w_.ended(); }
  tavro::Result<StringTable> finish() {
    if (auto s = checked(w_.finish()); !s) return Fail(s.error());
    return std::move(r_.table);
  }

 private:
  tavro::Status checked(tavro::Status s) {
    if (r_.err) return Fail(*r_.err);
    if (!s) return Fail(xmlErr(doc_, part_, s.error()));
    return {};
  }
  std::string_view doc_, part_;
  sharedStringsReader r_;
  xmlWalk w_;
};

// The value of the element's attribute whose local name is `name` (the last
// one wins), if any.
std::optional<std::string_view> attr(const XML_Char** attrs, std::string_view name) {
  std::optional<std::string_view> out;
  for (size_t i = 0; attrs[i]; i += 2) {
    if (!isDeclaration(attrs[i]) && localName(attrs[i]) == name) out = attrs[i + 1];
  }
  return out;
}

std::optional<int64_t> intAttr(const XML_Char** attrs, std::string_view name) {
  auto v = attr(attrs, name);
  return v ? str::ParseInt(str::TrimSpace(*v)) : std::nullopt;
}

// The number formats and the cell formats (cellXfs) of xl/styles.xml.
class stylesReader : public xmlReader {
 public:
  // Spreadsheet programs keep far fewer; cells past it read as numbers.
  static constexpr size_t kMaxFormats = 65536;
  void start(std::string_view local, const XML_Char** attrs) override {
    if (local == "numFmt") {
      auto id = intAttr(attrs, "numFmtId");
      auto code = attr(attrs, "formatCode");
      if (id && code && codes_.size() < kMaxFormats) codes_[*id] = formatCodeDateShown(*code);
    } else if (local == "cellXfs") {
      inCellXfs_ = true;
    } else if (local == "xf" && inCellXfs_ && xfIds_.size() < kMaxFormats) {
      xfIds_.push_back(intAttr(attrs, "numFmtId").value_or(0));
    }
  }
  void end(std::string_view local) override {
    if (local == "cellXfs") inCellXfs_ = false;
  }
  // A workbook's own code for an id replaces the built-in one.
  std::vector<dateShown> formats() const {
    std::vector<dateShown> out;
    out.reserve(xfIds_.size());
    for (int64_t id : xfIds_) {
      auto it = codes_.find(id);
      out.push_back(it != codes_.end() ? it->second : builtinDateShown(id));
    }
    return out;
  }

 private:
  std::map<int64_t, dateShown> codes_;
  std::vector<int64_t> xfIds_;
  bool inCellXfs_ = false;
};

class workbookReader : public xmlReader {
 public:
  void start(std::string_view local, const XML_Char** attrs) override {
    if (local != "workbookPr") return;
    auto v = attr(attrs, "date1904");
    if (v) date1904 = *v == "1" || *v == "true";
  }
  bool date1904 = false;
};

class sheetReader : public xmlReader {
 public:
  sheetReader(const StringTable& table, textSink& sink, const sheetDates& dates)
      : table_(table), sink_(sink), dates_(dates) {}
  void start(std::string_view local, const XML_Char** attrs) override {
    if (local == "rPh") ++phonetic_;
    if (local != "c") return;
    phonetic_ = 0;
    cellType_ = attr(attrs, "t").value_or("");
    style_.reset();
    if (auto s = intAttr(attrs, "s"); s && *s >= 0) style_ = static_cast<size_t>(*s);
  }
  void end(std::string_view local) override {
    if (local == "rPh" && phonetic_ > 0) --phonetic_;
    if (local == "row") flush();
  }
  void captured(std::string_view local, std::string&& text) override {
    // An inline string's phonetic reading is no more its text than a shared one's.
    if (phonetic_ > 0) return;
    // A row keeps no more than the sink can still take, and one byte past so
    // it is seen to be cut: cells quoting one long shared string many times
    // must cost the bytes the file holds, not a copy of it per cell.
    const size_t room = static_cast<size_t>(std::max<int64_t>(sink_.remaining(), 0)) + 1;
    if (rowBytes_ >= room) return;
    std::string_view value = text;
    if (local == "v" && cellType_ == "s") {
      auto idx = str::ParseInt(str::TrimSpace(text));
      value = (idx && *idx >= 0 && static_cast<uint64_t>(*idx) < table_.size()) ? table_[static_cast<size_t>(*idx)]
                                                                                 : std::string_view();
      if (idx && table_.cut && *idx >= 0 && static_cast<uint64_t>(*idx) >= table_.size()) ++unread;
    } else if (local == "v" && (cellType_.empty() || cellType_ == "n")) {
      // A number without a style has the General format, s="0".
      text = cellDate(std::move(text), dates_, style_.value_or(0));
      value = text;
    }
    if (str::TrimSpace(value).empty()) return;
    // Cut past the sink's limit, which cuts again on a character boundary.
    value = value.substr(0, room - rowBytes_);
    rowBytes_ += value.size() + 1;
    values_.emplace_back(value);
  }
  void flush() {
    sink_.line(str::Join(values_, "\t"));
    values_.clear();
    rowBytes_ = 0;
  }
  // Cells quoting a shared string past those kept.
  int64_t unread = 0;

 private:
  const StringTable& table_;
  textSink& sink_;
  const sheetDates& dates_;
  std::string cellType_;
  std::optional<size_t> style_;
  std::vector<std::string> values_;
  size_t rowBytes_ = 0;  // of values_, a tab after each
  int phonetic_ = 0;     // rPh elements open
};

// A worksheet read in slices as it inflates, so a sheet of a million rows
// costs what is read before the text cap, not the whole part.
class sheetParse {
 public:
  sheetParse(std::string_view doc, std::string_view part, const StringTable& table, textSink& sink,
             const sheetDates& dates)
      : doc_(doc), part_(part), r_(table, sink, dates), w_(isSheetNS, {"t", "v"}, r_, sink) {}
  tavro::Status feed(std::string_view xml) { return checked(w_.feed(xml)); }
  bool ended() const { return w_.ended(); }
  tavro::Status finish() {
    if (auto s = checked(w_.finish()); !s) return s;
    r_.flush();
    return {};
  }
  int64_t unread() const { return r_.unread; }

 private:
  tavro::Status checked(tavro::Status s) {
    if (!s) return Fail(xmlErr(doc_, part_, s.error()));
    return {};
  }
  std::string_view doc_, part_;
  sheetReader r_;
  xmlWalk w_;
};

bool isOpenDocumentNS(std::string_view ns) {
  return ns == "urn:oasis:names:tc:opendocument:xmlns:text:1.0" ||
         ns == "urn:oasis:names:tc:opendocument:xmlns:table:1.0" ||
         ns == "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
}
bool isWordMLNS(std::string_view ns) {
  return ns == "http://schemas.microsoft.com/office/word/2003/wordml" ||
         ns == "http://schemas.microsoft.com/aml/2001/core";
}

// An OpenDocument text body: paragraphs and headings as lines, a table row
// as one line of tab-separated cells. Text is mixed content here (spans,
// runs of spaces as <text:s c="N"/>), so it arrives through text().
class openDocumentReader : public xmlReader {
 public:
  explicit openDocumentReader(textSink& sink) : sink_(sink) {}

  void start(std::string_view local, const XML_Char** attrs) override {
    if (skip_ > 0 || isSkipped(local)) {
      ++skip_;
      return;
    }
    if (local == "p" || local == "h") {
      push(kind::para);
    } else if (local == "table-row") {
      push(kind::row);
    } else if (local == "table-cell") {
      push(kind::cell);
    } else if (local == "s") {
      add(std::string(static_cast<size_t>(spaceCount(attrs)), ' '));
    } else if (local == "tab") {
      add("\t");
    } else if (local == "line-break") {
      add("\n");
    }
  }

  void end(std::string_view local) override {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    const bool para = local == "p" || local == "h";
    if (!para && local != "table-row" && local != "table-cell") return;
    if (frames_.empty()) return;
    frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.k == kind::row) {
      std::vector<std::string> cells;
      for (auto& c : f.cells) {
        if (!str::TrimSpace(c).empty()) cells.push_back(std::move(c));
      }
      deliver(str::Join(cells, "\t"));
    } else if (f.k == kind::cell) {
      if (!frames_.empty() && frames_.back().k == kind::row) frames_.back().cells.push_back(std::move(f.text));
    } else {
      deliver(std::move(f.text));
    }
  }

  void text(std::string_view s) override { add(s); }

 private:
  enum class kind { para, row, cell };
  struct frame {
    kind k;
    std::string text;
    std::vector<std::string> cells;
    // The innermost paragraph or cell open around this frame, itself
    // included (kNone: none): where what ends inside it goes, found without
    // a walk down rows nested thousands deep.
    size_t holder;
  };
  static constexpr size_t kNone = SIZE_MAX;

  void push(kind k) {
    size_t holder = frames_.size();
    if (k == kind::row) holder = frames_.empty() ? kNone : frames_.back().holder;
    frames_.push_back({k, {}, {}, holder});
  }

  // Comments, tracked deletions and a note's reference mark are not the
  // document's text.
  static bool isSkipped(std::string_view local) {
    return local == "annotation" || local == "tracked-changes" || local == "note-citation" ||
           local == "sequence-decls";
  }

  static int64_t spaceCount(const XML_Char** attrs) {
    for (size_t i = 0; attrs[i]; i += 2) {
      if (localName(attrs[i]) != "c") continue;
      auto n = str::ParseInt(str::TrimSpace(attrs[i + 1]));
      // A run longer than a line carries no more meaning, only memory.
      return n ? std::clamp<int64_t>(*n, 0, 256) : 1;
    }
    return 1;
  }

  void add(std::string_view s) {
    if (skip_ > 0 || frames_.empty() || frames_.back().k != kind::para) return;
    std::string& t = frames_.back().text;
    // Past what the sink keeps, more of one paragraph is only memory.
    if (static_cast<int64_t>(t.size()) <= kTextLimit) t += s;
  }

  // A finished paragraph or row goes into the cell it sits in (several
  // paragraphs of a cell joined by spaces), else out as a line.
  void deliver(std::string line) {
    if (!frames_.empty() && frames_.back().holder != kNone) {
      frame& in = frames_[frames_.back().holder];
      if (in.k == kind::cell) {
        if (!in.text.empty() && !line.empty()) in.text += ' ';
        if (static_cast<int64_t>(in.text.size()) <= kTextLimit) in.text += line;
        return;
      }
    }
    sink_.line(line);
  }

  textSink& sink_;
  std::vector<frame> frames_;
  int skip_ = 0;
};

bool isManifestNS(std::string_view ns) { return ns == "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"; }

// Whether an OpenDocument manifest gives any part the data it was encrypted with.
bool manifestEncrypts(std::string_view xml) {
  struct reader : xmlReader {
    void start(std::string_view local, const XML_Char**) override {
      if (local == "encryption-data") found = true;
    }
    bool found = false;
  } r;
  textSink unused;
  (void)xmlWalk(isManifestNS, {}, r, unused).run(xml);
  return r.found;
}

// One open document: its archive, its name for messages and what is left
// of its decompression budget.
class officeArchive {
 public:
  static tavro::Result<officeArchive> openBuffer(std::string data) {
    officeArchive a;
    a.data_ = std::make_unique<std::string>(std::move(data));
    zip_error_t zerr;
    zip_error_init(&zerr);
    auto failed = [&zerr]() {
      Error e = zipError(&zerr);
      zip_error_fini(&zerr);
      return Fail(std::move(e));
    };
    zip_source_t* src = zip_source_buffer_create(a.data_->data(), a.data_->size(), 0, &zerr);
    if (!src) return failed();
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
    if (!za && zip_error_code_zip(&zerr) == ZIP_ER_NOZIP) {
      // libzip looks for the archive's end only near the file's end; bytes
      // put behind a whole archive hide it. The archive is read as ending
      // where its own end record says.
      const std::string_view bytes = *a.data_;
      const auto end = detail::zipEnd(bytes.size(), [&](uint64_t at, size_t n) {
        return std::string(bytes.substr(static_cast<size_t>(std::min<uint64_t>(at, bytes.size())), n));
      });
      if (end && *end < bytes.size()) {
        zip_source_free(src);
        zip_error_fini(&zerr);
        zip_error_init(&zerr);
        a.data_->resize(static_cast<size_t>(*end));
        src = zip_source_buffer_create(a.data_->data(), a.data_->size(), 0, &zerr);
        if (!src) return failed();
        za = zip_open_from_source(src, ZIP_RDONLY, &zerr);
      }
    }
    if (!za) {
      zip_source_free(src);
      return failed();
    }
    a.za_.reset(za);
    zip_error_fini(&zerr);
    return a;
  }

  int64_t entryCount() const { return zip_get_num_entries(za_.get(), 0); }

  // The archive's names, in central-directory order (read once, on demand:
  // the entry limit is checked before).
  const std::vector<std::string>& names() {
    if (!namesRead_) {
      namesRead_ = true;
      const int64_t n = entryCount();
      names_.reserve(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) {
        const char* nm = zip_get_name(za_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names_.emplace_back(nm ? nm : "");
      }
    }
    return names_;
  }

  std::optional<size_t> find(std::string_view name) {
    const auto& ns = names();
    for (size_t i = 0; i < ns.size(); ++i) {
      if (ns[i] == name) return i;
    }
    return std::nullopt;
  }

  tavro::Result<std::string> open(std::string_view part) {
    auto i = find(part);
    if (!i) {
      return Failf("{}: {}: the archive has no {}, so it is not the document its extension claims", tier,
                   doc, part);
    }
    return read(*i);
  }

  tavro::Result<std::string> read(size_t i) {
    const std::string& name = names()[i];
    auto corrupt = [&](const Error& e) { return Fail(corruptError(name, e)); };
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(za_.get(), i, 0), &zip_fclose);
    if (!f) return corrupt(zipError(zip_get_error(za_.get())));
    std::string out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_.get(), i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      // The declared size is only a hint (one byte more, so the end is seen
      // without growing), and a lying one must not cost more than 16 MiB.
      out.resize(static_cast<size_t>(
          std::min<zip_uint64_t>({st.size + 1, static_cast<zip_uint64_t>(budget) + 1, 16 * kMiB})));
    }
    // One byte past the budget is enough to know it was crossed.
    const uint64_t cap = static_cast<uint64_t>(budget) + 1;
    size_t got = 0;
    while (got < cap) {
      if (out.size() == got) out.resize(std::min<uint64_t>(cap, std::max<uint64_t>(2 * got, 64 * 1024)));
      zip_int64_t n = zip_fread(f.get(), out.data() + got, out.size() - got);
      if (n < 0) return corrupt(zipError(zip_file_get_error(f.get())));
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);
    if (static_cast<int64_t>(out.size()) > budget) return Fail(overBudget(name));
    budget -= static_cast<int64_t>(out.size());
    return out;
  }

  // Entry `i` handed to `take` in slices as it inflates, never whole: a
  // part of one 60 MB string costs a slice. An error from `take` ends it,
  // and so does `enough` turning true: the rest is never inflated.
  template <typename Take, typename Enough>
  tavro::Status readSlices(size_t i, Take&& take, Enough&& enough) {
    const std::string& name = names()[i];
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> f(zip_fopen_index(za_.get(), i, 0), &zip_fclose);
    if (!f) return Fail(corruptError(name, zipError(zip_get_error(za_.get()))));
    std::string slice(1 << 20, '\0');
    int64_t got = 0;
    while (true) {
      zip_int64_t n = zip_fread(f.get(), slice.data(), slice.size());
      if (n < 0) return Fail(corruptError(name, zipError(zip_file_get_error(f.get()))));
      if (n == 0) break;
      got += n;
      if (got > budget) return Fail(overBudget(name));
      if (auto s = take(std::string_view(slice.data(), static_cast<size_t>(n))); !s) return s;
      if (enough()) break;
    }
    budget -= got;
    return {};
  }

  // Direct children of `prefix` ending in `suffix`, in partLess order.
  std::vector<size_t> parts(std::string_view prefix, std::string_view suffix) {
    const auto& ns = names();
    std::vector<size_t> out;
    for (size_t i = 0; i < ns.size(); ++i) {
      std::string_view n = ns[i];
      if (!str::HasPrefix(n, prefix) || !str::HasSuffix(n, suffix)) continue;
      if (n.substr(prefix.size()).find('/') != std::string_view::npos) continue;
      out.push_back(i);
    }
    std::stable_sort(out.begin(), out.end(), [&](size_t a, size_t b) { return partLess(ns[a], ns[b]); });
    return out;
  }

  std::string doc;
  std::string tier = "office";  // names the reading tier in messages
  int64_t budget = kOfficeBudget;
  int64_t fullBudget = kOfficeBudget;  // what it started at, for messages

 private:
  Error corruptError(std::string_view name, const Error& e) const {
    return Error::Wrap(fmt::format("{}: {}: {} is corrupt: {}", tier, doc, name, e.Message()), e);
  }
  Error overBudget(std::string_view name) const {
    return Errorf("{}: {}: {} expands past the {} MiB decompression budget for one document; it is not a document",
                  tier, doc, name, fullBudget / kMiB);
  }

  // libzip's own text of an error, lower-cased as our messages are.
  static Error zipError(zip_error_t* e) {
    std::string msg = zip_error_strerror(e);
    // "Not a zip archive" reads "not a zip archive"; "CRC error" stays.
    if (msg.size() > 1 && std::islower(static_cast<unsigned char>(msg[1]))) {
      msg[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(msg[0])));
    }
    return Error(std::move(msg));
  }

  struct zipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
  };
  std::unique_ptr<std::string> data_;  // the archive reads it in place
  std::unique_ptr<zip_t, zipCloser> za_;
  std::vector<std::string> names_;
  bool namesRead_ = false;
};

bool isRelationshipsNS(std::string_view ns) {
  return ns == "http://schemas.openxmlformats.org/package/2006/relationships";
}

// A relationship's target (a URI relative to its source's folder, or from
// the package root when it begins with "/") as a part name; nothing when it
// climbs out of the package.
std::optional<std::string> resolveTarget(std::string_view source, std::string_view target) {
  std::vector<std::string> parts;
  if (!str::HasPrefix(target, "/")) {
    const size_t slash = source.rfind('/');
    if (slash != std::string_view::npos) parts = str::Split(source.substr(0, slash), "/");
  }
  for (std::string& seg : str::Split(target, "/")) {
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(std::move(seg));
  }
  if (parts.empty()) return std::nullopt;
  return str::Join(parts, "/");
}

// The relationships of one part: each target's kind (the last segment of
// its relationship type: "officeDocument", "worksheet", ...) and the entry
// it names.
struct relationship {
  std::string kind;
  size_t entry;
};

// The relationships of `source` ("" for the package itself), in the order
// its relationship part lists them, to parts present in the archive.
// Nothing when it has no relationship part or that part cannot be read: the
// caller then looks where the parts usually are.
std::vector<relationship> relationships(officeArchive& a, std::string_view source) {
  std::string rels;
  if (source.empty()) {
    rels = "_rels/.rels";
  } else {
    const size_t slash = source.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : source.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
    rels = fmt::format("{}_rels/{}.rels", folder, name);
  }
  auto i = a.find(rels);
  if (!i) return {};
  auto xml = a.read(*i);
  if (!xml) return {};
  struct reader : xmlReader {
    void start(std::string_view local, const XML_Char** attrs) override {
      if (local != "Relationship") return;
      auto type = attr(attrs, "Type");
      auto target = attr(attrs, "Target");
      if (!type || !target || attr(attrs, "TargetMode").value_or("") == "External") return;
      const size_t slash = type->rfind('/');
      found.emplace_back(slash == std::string_view::npos ? *type : type->substr(slash + 1), *target);
    }
    std::vector<std::pair<std::string, std::string>> found;  // kind, target
  } r;
  textSink unused;
  if (!xmlWalk(isRelationshipsNS, {}, r, unused).run(*xml)) return {};
  // Looked up by name once each: a part may list far more relationships
  // than the archive has entries.
  std::unordered_map<std::string_view, size_t> entries;
  const auto& ns = a.names();
  for (size_t k = ns.size(); k-- > 0;) entries[ns[k]] = k;  // the first of a name wins, as find() does
  std::vector<relationship> out;
  for (auto& [kind, target] : r.found) {
    auto name = resolveTarget(source, target);
    if (!name) continue;
    if (auto k = entries.find(*name); k != entries.end()) out.push_back({std::move(kind), k->second});
  }
  return out;
}

// The entries of `rels` of one kind, each once.
std::vector<size_t> ofKind(const std::vector<relationship>& rels, std::string_view kind) {
  std::vector<size_t> out;
  std::unordered_set<size_t> seen;
  for (const relationship& r : rels) {
    if (r.kind == kind && seen.insert(r.entry).second) out.push_back(r.entry);
  }
  return out;
}

// The package's main part: the one its officeDocument relationship names
// (Word Online calls it word/document22.xml), else the usual name.
std::string mainPart(officeArchive& a, std::string_view usual) {
  auto main = ofKind(relationships(a, ""), "officeDocument");
  return main.empty() ? std::string(usual) : a.names()[main.front()];
}

// The parts of `kind` the main part relates to, in partLess order; without
// such relationships, the direct children of `folder` ending in ".xml".
std::vector<size_t> memberParts(officeArchive& a, const std::vector<relationship>& rels, std::string_view kind,
                                std::string_view folder) {
  std::vector<size_t> out = ofKind(rels, kind);
  if (out.empty()) return a.parts(folder, ".xml");
  const auto& ns = a.names();
  std::stable_sort(out.begin(), out.end(), [&](size_t x, size_t y) { return partLess(ns[x], ns[y]); });
  return out;
}

tavro::Result<int64_t> extractDocx(officeArchive& a, textSink& sink) {
  const std::string part = mainPart(a, "word/document.xml");
  auto xml = a.open(part);
  if (!xml) return Fail(xml.error());
  if (auto s = extractDocxPart(a.doc, part, *xml, sink); !s) return Fail(s.error());
  return 1;
}

tavro::Result<int64_t> extractXlsx(officeArchive& a, textSink& sink, const officeLimits& limits,
                                   std::vector<std::string>& warnings) {
  const std::string workbookPart = mainPart(a, "xl/workbook.xml");
  const std::vector<relationship> rels = relationships(a, workbookPart);
  auto one = [&](std::string_view kind, std::string_view usual) -> std::optional<size_t> {
    auto related = ofKind(rels, kind);
    if (!related.empty()) return related.front();
    return a.find(usual);
  };
  StringTable table;
  if (auto i = one("sharedStrings", "xl/sharedStrings.xml")) {
    sharedStringsParse p(a.doc, a.names()[*i], sink, limits.maxStrings);
    auto s = a.readSlices(
        *i, [&p](std::string_view slice) { return p.feed(slice); }, [&p] { return p.ended(); });
    if (!s) return Fail(s.error());
    auto t = p.finish();
    if (!t) return Fail(t.error());
    table = std::move(*t);
  }
  std::vector<size_t> sheets = memberParts(a, rels, "worksheet", "xl/worksheets/");
  if (sheets.empty()) {
    return Failf("office: {}: the archive has no xl/worksheets/, so it is not a workbook", a.doc);
  }
  std::string styles, workbook;
  for (auto [i, into] :
       {std::pair{one("styles", "xl/styles.xml"), &styles}, std::pair{a.find(workbookPart), &workbook}}) {
    if (i) {
      auto xml = a.read(*i);
      if (!xml) return Fail(xml.error());
      *into = std::move(*xml);
    }
  }
  const sheetDates dates = readSheetDates(styles, workbook);
  int64_t unread = 0;
  for (size_t i : sheets) {
    if (sink.full()) break;
    sheetParse p(a.doc, a.names()[i], table, sink, dates);
    auto s = a.readSlices(
        i, [&p](std::string_view slice) { return p.feed(slice); }, [&p] { return p.ended(); });
    if (!s) return Fail(s.error());
    if (auto f = p.finish(); !f) return Fail(f.error());
    unread += p.unread();
  }
  if (sink.truncated()) {
    warnings.push_back(fmt::format("the workbook holds more text than the {} MiB kept; the rows past it were not read",
                                   kTextLimit / kMiB));
  }
  if (unread > 0) {
    warnings.push_back(fmt::format("only the first {} of its shared strings were read; {} cell{} quoting a later one "
                                   "{} left empty",
                                   limits.maxStrings, unread, unread == 1 ? "" : "s", unread == 1 ? "is" : "are"));
  }
  return static_cast<int64_t>(sheets.size());
}

tavro::Result<int64_t> extractPptx(officeArchive& a, textSink& sink) {
  std::vector<size_t> slides =
      memberParts(a, relationships(a, mainPart(a, "ppt/presentation.xml")), "slide", "ppt/slides/");
  if (slides.empty()) {
    return Failf("office: {}: the archive has no ppt/slides/, so it is not a presentation", a.doc);
  }
  for (size_t i : slides) {
    if (sink.full()) break;
    auto xml = a.read(i);
    if (!xml) return Fail(xml.error());
    if (auto s = extractSlide(a.doc, a.names()[i], *xml, sink); !s) return Fail(s.error());
  }
  return static_cast<int64_t>(slides.size());
}

}  // namespace

std::optional<int64_t> partIndex(std::string_view name) {
  std::string_view last = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
  const std::string ext = path::Ext(name);
  if (str::HasSuffix(last, ext)) last.remove_suffix(ext.size());
  size_t i = last.size();
  while (i > 0 && last[i - 1] >= '0' && last[i - 1] <= '9') --i;
  if (i == last.size()) return std::nullopt;
  int64_t v = 0;
  for (char c : last.substr(i)) {
    if (v > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool partLess(std::string_view a, std::string_view b) {
  auto ia = partIndex(a), ib = partIndex(b);
  if (ia && ib && *ia != *ib) return *ia < *ib;
  if (ia.has_value() != ib.has_value()) return ia.has_value();
  return a < b;
}

tavro::Status extractDocxPart(std::string_view doc, std::string_view part, std::string_view xml,
                       textSink& sink) {
  paragraphs r(sink, true);
  tavro::Status s = xmlWalk(isWordNS, {"t"}, r, sink).run(xml);
  if (!s) return Fail(xmlErr(doc, part, s.error()));
  r.flush();
  return {};
}

tavro::Result<StringTable> readSharedStrings(std::string_view doc, std::string_view part, std::string_view xml,
                                             textSink& sink, size_t maxStrings) {
  sharedStringsParse p(doc, part, sink, maxStrings);
  if (auto s = p.feed(xml); !s) return Fail(s.error());
  return p.finish();
}

sheetDates readSheetDates(std::string_view styles, std::string_view workbook) {
  // These parts only refine how numbers read: one that does not parse leaves
  // the numbers as stored rather than losing the workbook's text.
  textSink unused;
  sheetDates out;
  stylesReader st;
  if (xmlWalk(isSheetNS, {}, st, unused).run(styles)) out.formats = st.formats();
  workbookReader wb;
  if (xmlWalk(isSheetNS, {}, wb, unused).run(workbook)) out.date1904 = wb.date1904;
  return out;
}

tavro::Status extractSheet(std::string_view doc, std::string_view part, std::string_view xml,
                    const StringTable& table, textSink& sink, const sheetDates& dates) {
  sheetReader r(table, sink, dates);
  tavro::Status s = xmlWalk(isSheetNS, {"t", "v"}, r, sink).run(xml);
  if (!s) return Fail(xmlErr(doc, part, s.error()));
  r.flush();
  return {};
}

tavro::Status extractSlide(std::string_view doc, std::string_view part, std::string_view xml,
                    textSink& sink) {
  paragraphs r(sink, false);
  tavro::Status s = xmlWalk(isDrawNS, {"t"}, r, sink).run(xml);
  if (!s) return Fail(xmlErr(doc, part, s.error()));
  r.flush();
  return {};
}

tavro::Status extractOpenDocumentPart(std::string_view doc, std::string_view part, std::string_view xml,
                                      textSink& sink) {
  openDocumentReader r(sink);
  tavro::Status s = xmlWalk(isOpenDocumentNS, {}, r, sink).run(xml);
  if (!s) return Fail(xmlErr(doc, part, s.error(), "textutil"));
  return {};
}

Extraction extractODT(const Context& ctx, std::string_view base, std::string data) {
  constexpr std::string_view tier = "textutil";
  auto a = officeArchive::openBuffer(std::move(data));
  if (!a) return Fail(notOfficeArchive(base, ".odt", a.error(), tier));
  if (const int64_t n = a->entryCount(); n > kOfficeMaxEntries) {
    return Failf("{}: {}: the archive declares {} entries, over the {}-entry limit; it is not a document", tier,
                 base, n, kOfficeMaxEntries);
  }
  a->doc = base;
  a->tier = tier;
  // Saved with a password, the parts are encrypted: what inflates is no XML.
  if (auto i = a->find("META-INF/manifest.xml")) {
    auto manifest = a->read(*i);
    if (!manifest) return Fail(manifest.error());
    if (manifestEncrypts(*manifest)) {
      return Failf(
          "{}: {}: the document is encrypted (saved with a password), so its text cannot be read; save it without a "
          "password to have it read",
          tier, base);
    }
  }
  textSink sink(kTextLimit, &ctx);
  const std::string part = "content.xml";
  auto xml = a->open(part);
  if (!xml) return Fail(xml.error());
  if (auto s = extractOpenDocumentPart(base, part, *xml, sink); !s) return Fail(s.error());
  return sinkResult(tier, base, sink, 1, "the document carries no text");
}

Extraction extractWordML(const Context& ctx, std::string_view base, std::string_view xml) {
  textSink sink(kTextLimit, &ctx);
  wordMLReader r(sink);
  tavro::Status s = xmlWalk(isWordMLNS, {"t"}, r, sink).run(xml);
  if (!s) return Fail(xmlErr(base, "the document", s.error(), "textutil"));
  r.flush();
  return sinkResult("textutil", base, sink, 1, "the document carries no text");
}

Extraction extractOffice(const Context& ctx, std::string_view base, std::string_view ext,
                         std::string data, const officeLimits& limits) {
  // Saved with a password, the package is no ZIP: it sits encrypted in a compound file.
  if (auto cf = openCFB(data); cf && cf->encryptedPackage()) {
    return Fail(Wrapf(encryptedPackageError(), "office: {}", base));
  }
  auto a = officeArchive::openBuffer(std::move(data));
  if (!a) return Fail(notOfficeArchive(base, ext, a.error()));
  if (const int64_t n = a->entryCount(); n > kOfficeMaxEntries) {
    return Failf("office: {}: the archive declares {} entries, over the {}-entry limit; it is not a document",
                 base, n, kOfficeMaxEntries);
  }
  a->doc = base;
  a->budget = a->fullBudget = limits.budget;
  textSink sink(kTextLimit, &ctx);
  tavro::Result<int64_t> pages;
  std::vector<std::string> warnings;
  if (ext == ".docx") {
    pages = extractDocx(*a, sink);
  } else if (ext == ".pptx") {
    pages = extractPptx(*a, sink);
  } else if (ext == ".xlsx") {
    pages = extractXlsx(*a, sink, limits, warnings);
  } else {
    return Failf("office: {}: {} is not an Office format this runner reads", base, ext);
  }
  if (!pages) return Fail(pages.error());
  Extraction r = sinkResult("office", base, sink, *pages, "the document carries no text");
  if (r) {
    for (const std::string& w : warnings) r->Warnings.push_back(fmt::format("office: {}: {}", base, w));
  }
  return r;
}

Extraction sinkResult(std::string_view tier, std::string_view base, const textSink& sink, int64_t count,
                      std::string_view why) {
  if (auto e = sink.err(); !e) return Fail(Wrapf(e.error(), "{}: {}", tier, base));
  std::string_view text = str::TrimSpace(sink.String());
  if (text.empty()) {
    return Fail(Error::Wrap(fmt::format("{}: {}: {} ({})", tier, base, ErrNoText.text, why), ErrNoText));
  }
  Result res;
  res.Text = std::string(text);
  res.Engine = std::string(tier);
  res.Confidence = 1;
  res.Pages = std::max<int64_t>(count, 1);
  return res;
}

}  // namespace detail

std::string officeFormatNoun(std::string_view ext) {
  const officeFormat* f = officeFormatFor(ext);
  std::string phrase = f ? std::string(f->noun) : std::string(ext) + " file";
  const char first = phrase.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(phrase[0])));
  const bool vowel = first == 'A' || first == 'E' || first == 'I' || first == 'O' || first == 'U';
  return (vowel ? "an " : "a ") + phrase;
}

Extraction Office::Extract(const Context& ctx, const std::string& p) const {
  const std::string ext = lowerExt(p);
  const std::string base = path::Base(p);
  if (extIn(p, binaryOfficeExts)) {
    const officeFormat* f = officeFormatFor(ext);
    return Fail(Error::Wrap(
        fmt::format("office: {}: {} by this runner -- a {} document ({}) is an OLE2 compound file, not a ZIP "
                    "of XML; let tavro choose the extractor (the textutil and legacyoffice tiers read these), "
                    "or re-save it as {}",
                    base, detail::errLegacyOffice.text, f->product, ext, f->modern),
        detail::errLegacyOffice));
  }
  struct stat st{};
  if (::stat(p.c_str(), &st) == 0 && st.st_size > detail::kOfficeMaxFile) {
    return Failf("office: {}: the file is {} MiB, past the {} MiB this tier reads; it is an archive, not a document",
                 base, st.st_size / detail::kMiB, detail::kOfficeMaxFile / detail::kMiB);
  }
  // Read whole (bounded) and opened from memory: nothing is ever extracted to disk.
  auto data = fs::ReadRegularFile(p, detail::kOfficeMaxFile);
  if (!data) return Fail(detail::notOfficeArchive(base, ext, data.error()));
  return detail::extractOffice(ctx, base, ext, std::move(*data));
}

std::string Office::detail() const {
  return "built in; reads " + detail::joinExts(officeExts) + " with no external tool (" + detail::joinExts(binaryOfficeExts) +
         " are handled by the textutil and legacyoffice tiers)";
}

}  // namespace tavro::ocr
