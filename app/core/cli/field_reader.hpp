// The lenient reader of tavro's JSON answers, shared by the envelope and every
// payload record.
//
// The rules, which the CLI relies on (it leaves empty values out, and may
// write an unset list as null):
//   - keys a record does not read are ignored;
//   - an absent or null optional key takes its empty value (value<T>) or stays
//     absent (optional<T>);
//   - a required key that is absent or null fails the record;
//   - a present key of the wrong JSON type fails the record, optional or not;
//   - one failure anywhere (a list element, a nested record) fails the whole
//     payload: the first failure is kept and later reads return empty values.
//
// A record is a struct with a static `read`:
//
//   struct FindResult {
//     QString path;                 // required
//     std::optional<qint64> year;   // absent stays absent
//     QStringList tags;             // absent or null: empty
//     static FindResult read(FieldReader& r) {
//       return {.path = r.required<QString>(u"path"),
//               .year = r.optional<qint64>(u"year"),
//               .tags = r.value<QStringList>(u"tags")};
//     }
//   };
//
// Value types: QString (text), qint64 (a whole number: a JSON number with no
// fraction that fits 64 bits), double (any number), bool, QList<V> (each
// element must be a V; null elements fail), QMap<QString, V> (a JSON object of
// Vs) and records. The failure names the key path and the expected type:
// "results[0].year: expected a whole number".
//
// A payload record is what decode<T> (envelope.hpp) and TavroCLI::json<T>
// take; it reads its keys from the same top-level object as the header.
#pragma once

#include <concepts>
#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace tavro::app {

class FieldReader;

// Joins the parts of a record's identity in a list (a move's two paths).
inline constexpr QChar kIdentitySeparator = u'\u001F';

template <class T>
concept Record = requires(FieldReader& reader) {
  { T::read(reader) } -> std::same_as<T>;
};

class FieldReader {
 public:
  explicit FieldReader(QJsonObject object)
      : object_(std::move(object)), failure_(&ownFailure_), texts_(&ownTexts_) {}
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;

  // Absent or null: `fallback` (the type's empty value unless given).
  template <class T>
  T value(QStringView key, T fallback = T{}) {
    const QJsonValue v = object_.value(key);
    if (failed() || v.isUndefined() || v.isNull()) return fallback;
    T out{};
    return convert(v, Path{path_, key}, out) ? out : fallback;
  }

  // Absent or null: nothing.
  template <class T>
  std::optional<T> optional(QStringView key) {
    const QJsonValue v = object_.value(key);
    if (failed() || v.isUndefined() || v.isNull()) return std::nullopt;
    T out{};
    if (!convert(v, Path{path_, key}, out)) return std::nullopt;
    return out;
  }

  // Absent or null: the record fails.
  template <class T>
  T required(QStringView key) {
    const QJsonValue v = object_.value(key);
    if (failed()) return T{};
    if (v.isUndefined() || v.isNull()) {
      fail(Path{path_, key}, v.isNull() ? Problem::requiredNull : Problem::requiredMissing);
      return T{};
    }
    T out{};
    convert(v, Path{path_, key}, out);
    return out;
  }

  // Like optional<T>, except that a value of another shape also reads as
  // absent instead of failing the record: for a key that comes in more than
  // one form, tried form by form.
  template <class T>
  std::optional<T> attempt(QStringView key) {
    const QJsonValue v = object_.value(key);
    if (failed() || v.isUndefined() || v.isNull()) return std::nullopt;
    QString swallowed;
    FieldReader probe(object_, path_, &swallowed, texts_);
    T out{};
    if (!probe.convert(v, Path{path_, key}, out)) return std::nullopt;
    return out;
  }

  bool failed() const { return !failure_->isEmpty(); }
  // The first failure, e.g. "results[0].year: expected a whole number"; empty
  // while nothing failed.
  const QString& failure() const { return *failure_; }

 private:
  enum class Problem {
    requiredMissing, requiredNull, expectedText, expectedWholeNumber, expectedNumber,
    expectedFlag, expectedList, expectedObject
  };

  // Where a value sits, as a chain of steps on the stack: written out only
  // when something fails, so reading a large answer builds no path texts.
  struct Path {
    const Path* parent = nullptr;
    QStringView key;       // a member, or
    qsizetype index = -1;  // a list element
    QString text() const;
  };

  FieldReader(QJsonObject object, const Path* path, QString* failure, QSet<QString>* texts)
      : object_(std::move(object)), path_(path), failure_(failure), texts_(texts) {}

  // The text as read before when it was, so that equal texts share one copy.
  QString shared(QString text) { return *texts_->insert(std::move(text)); }

  void fail(const Path& path, Problem problem);

  bool convert(const QJsonValue& v, const Path& path, QString& out);
  bool convert(const QJsonValue& v, const Path& path, qint64& out);
  bool convert(const QJsonValue& v, const Path& path, double& out);
  bool convert(const QJsonValue& v, const Path& path, bool& out);

  template <class V>
  bool convert(const QJsonValue& v, const Path& path, QList<V>& out) {
    if (!v.isArray()) return fail(path, Problem::expectedList), false;
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
      V element{};
      if (!convert(array.at(i), Path{&path, {}, i}, element)) return false;
      out.append(std::move(element));
    }
    return true;
  }

  template <class V>
  bool convert(const QJsonValue& v, const Path& path, QMap<QString, V>& out) {
    if (!v.isObject()) return fail(path, Problem::expectedObject), false;
    const QJsonObject members = v.toObject();
    for (auto it = members.begin(); it != members.end(); ++it) {
      const QString key = shared(it.key());
      V element{};
      if (!convert(it.value(), Path{&path, key}, element)) return false;
      out.insert(key, std::move(element));
    }
    return true;
  }

  template <Record R>
  bool convert(const QJsonValue& v, const Path& path, R& out) {
    if (!v.isObject()) return fail(path, Problem::expectedObject), false;
    FieldReader nested(v.toObject(), &path, failure_, texts_);
    out = R::read(nested);
    return !failed();
  }

  QJsonObject object_;
  const Path* path_ = nullptr;  // of this object; none at the top
  QString ownFailure_;
  QString* failure_;  // shared by every reader of one top-level object
  // Every text read from the object, shared like failure_: an answer
  // repeats its doctypes, categories, tags, owners, field names and reasons
  // on every record, and a batch is kept as long as it is reviewed.
  QSet<QString> ownTexts_;
  QSet<QString>* texts_;
};

}  // namespace tavro::app
