// The answers of tavro's questions about a vault that change nothing
// (`doctor`, `find`, `lint`, `doctypes`), shared by every part of the app
// that shows them, and asked again only once the vault has changed.
//
//   questions.ask(arguments, kind, [&] { return startTheRun(); });
//   questions.documentsChanged(configFile);   // a watch saw the vault change
//
// A question is its argument list after "--vault" and the vault's path; two
// paths that tavro resolved to the same vault.yaml (a folder and its file,
// or no path at all where tavro decides on that vault) share the answers
// once a doctor run has named the vault of one of them, and the other is
// named by its own doctor or, a path given, holds that vault.yaml. An answer
// is kept while it is as new as the vault: asked after the last change told
// here of its vault (its documents, its vault.yaml, the path, and for the
// unnamed path the vault `tavro use` saved). A failed run, a doctor that
// found no vault and an answer of any exit code but 0 and lint's 4 are not
// kept: the next asker asks again.
//
// Each asker gets a run of its own that ends with the shared run's result,
// from the event loop; cancelling it ends only that run, and the shared run
// is stopped when nobody waits for it any more.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/cli/command.hpp"
#include "core/cli/run.hpp"

namespace tavro::app {

class QuestionCache : public QObject {
  Q_OBJECT

 public:
  using Start = std::function<std::shared_ptr<Run>()>;

  explicit QuestionCache(QObject* parent = nullptr);
  ~QuestionCache() override;

  // Whether a run of `arguments` (the whole list, "--vault" and the path
  // first when given) of `kind` is a question kept here: a query whose
  // command is `doctor`, `find`, `lint` or `doctypes`.
  static bool keeps(const QStringList& arguments, CommandKind kind);

  // The run of `arguments`: one of its own ending with a kept answer, or
  // with the run already under way for the same question, else with a run
  // `start` makes now.
  std::shared_ptr<Run> ask(const QStringList& arguments, CommandKind kind, const Start& start);

  // --- What changed ---------------------------------------------------------

  // The documents of the vault of this vault.yaml changed (a filing, a
  // move, a file deleted by hand): every answer but its doctype catalog is old.
  void documentsChanged(const QString& configFile);
  // Its vault.yaml changed: every answer about it is old, and so is what a
  // path resolves to.
  void configChanged(const QString& configFile);
  // The vault named by `path` (empty: where tavro decides) may have changed
  // in any way: every answer about it is old.
  void pathChanged(const QString& path);
  // `tavro use` saved another vault: what the unnamed path resolves to.
  void choiceChanged();
  // The answers of the questions beginning with `question` ({"lint"}) about
  // the vault `path` names are old: asked for afresh by a person.
  void forget(const QString& path, const QStringList& question);

  // --- Whether a vault is followed on disk ------------------------------------

  // Tells that one more (`followed`) or one fewer follower watches every
  // folder of the vault of this vault.yaml: its changes are then told here
  // as they happen.
  void follow(const QString& configFile, bool followed);
  // A screen showing the vault `path` names came on show: a vault nobody
  // follows may have changed unseen, and the answers it had by now are
  // asked afresh (those still on their way stand).
  void visited(const QString& path);

  // Answers kept or under way (tests).
  qsizetype size() const { return entries_.size(); }

 private:
  struct Entry;
  struct Alias {
    QString configFile;
    quint64 asked = 0;  // when the doctor run that named it began
  };

  static std::pair<QString, QStringList> split(const QStringList& arguments);
  // The vault.yaml `path` resolves to, while what named it is not older
  // than a change to what it depends on.
  std::optional<QString> resolved(const QString& path) const;
  // The vault.yaml `path` resolves to, or, before its doctor answers, names.
  std::optional<QString> fileOf(const QString& path) const;
  std::optional<QString> configOf(const Entry& entry) const;
  bool isFresh(const Entry& entry) const;
  void finished(const std::shared_ptr<Entry>& entry);
  void drop(const std::shared_ptr<Entry>& entry);
  void prune();
  quint64 tick() { return ++clock_; }
  static quint64 at(const QHash<QString, quint64>& times, const QString& key) { return times.value(key, 0); }

  quint64 clock_ = 0;
  QList<std::shared_ptr<Entry>> entries_;
  QHash<QString, Alias> aliases_;
  QHash<QString, quint64> documentsChangedAt_;
  QHash<QString, quint64> configChangedAt_;
  QHash<QString, quint64> pathChangedAt_;
  QHash<QString, quint64> visitedAt_;  // by path and by vault.yaml
  quint64 choiceChangedAt_ = 0;
  quint64 anyChangeAt_ = 0;
  QHash<QString, int> followers_;
};

}  // namespace tavro::app
