#include "core/vaults/vault_facts.hpp"

#include <sys/stat.h>

#include <utility>

#include <QFile>

#include "core/cli/command.hpp"
#include "core/cli/tavro_cli.hpp"
#include "core/configfile/config_document.hpp"
#include "core/shell/app_model.hpp"
#include "core/vaults/vault_file_mistake.hpp"

namespace tavro::app {

namespace {

// The one-sentence text of a failure: the runner's description, its hints
// naming what a person does in the app rather than a command to type. A
// reason that already carries tavro's remedy, in the app's words, says what
// to do: the runner's hint would say it twice.
QString sentence(const TavroCLIError& error) {
  if (error.kind == TavroCLIError::Kind::commandFailed) {
    const QString said = AppModel::vaultProblemInAppWords(error.message);
    if (said != error.message) return said;
  }
  return AppModel::vaultProblemInAppWords(error.description());
}

}  // namespace

// --- The load handle --------------------------------------------------------------

void VaultFactsLoad::cancel() {
  cancelled_ = true;
  if (stop_) std::exchange(stop_, nullptr)();
}

void VaultFactsLoad::finish() {
  if (over_) return;
  over_ = true;
  stop_ = nullptr;
  Q_EMIT ended();
}

// --- Facts -------------------------------------------------------------------------

VaultFacts::VaultFacts(QString path, VaultCLIFactory factory, QObject* parent)
    : QObject(parent), path_(std::move(path)), factory_(std::move(factory)) {}

VaultFacts::~VaultFacts() { abandon(); }

template <class T>
void VaultFacts::publish(T& field, T value, void (VaultFacts::*changed)()) {
  if (dropped_) return;
  field = std::move(value);
  Q_EMIT(this->*changed)();
}

std::shared_ptr<VaultFactsLoad> VaultFacts::load(bool force) {
  if (dropped_ || (settled_ && !force) || probing_) return nullptr;
  auto load = std::make_shared<VaultFactsLoad>(factory_(path_));
  current_ = load;
  loadStamp_ = ++clock_;
  publish(probing_, true, &VaultFacts::probingChanged);
  // Replies end from the event loop, never inside this call. A remembered
  // vault is counted first, as people wait for its count; the entry where
  // tavro decides first learns which vault that is, since another card may
  // already hold its answers.
  if (path_.isEmpty()) {
    askDoctor(load);
  } else {
    askCount(load);
  }
  return load;
}

void VaultFacts::setFollowGap(TreeWatch::Gap gap) {
  if (followGap_ == gap) return;
  followGap_ = gap;
  Q_EMIT followGapChanged();
}

void VaultFacts::markStale() { publish(settled_, false, &VaultFacts::settledChanged); }

void VaultFacts::drop() {
  abandon();
  dropped_ = true;
}

void VaultFacts::abandon() {
  if (!current_) return;
  const LoadPtr load = std::exchange(current_, nullptr);
  load->cancel();
  // The handle's holder may be the one dropping us: tell it from the event
  // loop, once the caller is done. Whoever holds the handle keeps it alive.
  QMetaObject::invokeMethod(
      load.get(), [l = load.get()] { l->finish(); }, Qt::QueuedConnection);
}

template <class R, class F>
void VaultFacts::ask(const LoadPtr& load, const Reply<R>& reply, F then) {
  load->stop_ = [reply] { reply.cancel(); };
  reply.onFinished(this, [this, load, then = std::move(then)](const R& answer) mutable {
    // Dropped, or stopped and replaced: this load is over.
    if (load != current_) return;
    load->stop_ = nullptr;
    then(answer);
  });
}

void VaultFacts::askDoctor(const LoadPtr& load) {
  ask(load, load->cli_->vaultDoctor(),
      [this, load](const CLIResult<Envelope<DoctorPayload>>& answer) {
        if (!answer) {
          // The report in hand was made for whatever the path resolved to
          // before: it is not this answer's.
          if (!load->isCancelled()) publish(doctor_, std::optional<DoctorPayload>(), &VaultFacts::doctorChanged);
          failProbe(load, answer.error());
          return;
        }
        if (load->isCancelled()) {
          end(load);
          return;
        }
        publish(doctor_, std::optional(answer->payload), &VaultFacts::doctorChanged);
        // The report names the vault the path resolves to: asking the doctor
        // a second time would only repeat it.
        const CLIResult<VaultIdentity> identity = TavroCLI::vaultIdentityOf(*answer);
        if (!identity) {
          failProbe(load, identity.error());
          return;
        }
        publish(probe_, std::optional(VaultProbe::found(*identity)), &VaultFacts::probeChanged);
        if (!path_.isEmpty()) {
          askLint(load);
        } else {
          askCount(load);
        }
      });
}

void VaultFacts::failProbe(const LoadPtr& load, const TavroCLIError& error) {
  if (!load->isCancelled()) {
    // The counts held were a vault's that the path no longer finds.
    publish(documents_, std::optional<qint64>(), &VaultFacts::documentsChanged);
    publish(lint_, std::optional<LintPayload>(), &VaultFacts::lintChanged);
    publish(catalog_, std::optional<DoctypeCatalogPayload>(), &VaultFacts::catalogChanged);
    VaultProbe missing = VaultProbe::missing(sentence(error), VaultFileMistake::of(error));
    // A mistake in the file the vault was found by leaves it the same vault:
    // it keeps what was known of it while the file is put right.
    if (const auto& mistake = missing.mistake;
        mistake && probe_ && !probe_->identity.configPath.isEmpty() && probe_->identity.configPath == mistake->file) {
      missing.identity = probe_->identity;
    }
    publish(probe_, std::optional(std::move(missing)), &VaultFacts::probeChanged);
    publish(settled_, true, &VaultFacts::settledChanged);
  }
  end(load);
}

void VaultFacts::askCount(const LoadPtr& load) {
  ask(load, load->cli_->find({.limit = 1}),
      [this, load](const CLIResult<Envelope<FindPayload>>& answer) {
        publish(documents_, answer ? std::optional(answer->payload.count) : std::nullopt,
                &VaultFacts::documentsChanged);
        if (load->isCancelled()) {
          end(load);
          return;
        }
        if (path_.isEmpty()) {
          askLint(load);
        } else {
          askDoctor(load);
        }
      });
}

void VaultFacts::askLint(const LoadPtr& load) {
  ask(load, load->cli_->lint(), [this, load](const CLIResult<Envelope<LintPayload>>& answer) {
    publish(lint_, answer ? std::optional(answer->payload) : std::nullopt,
            &VaultFacts::lintChanged);
    if (load->isCancelled()) {
      end(load);
      return;
    }
    askCatalog(load);
  });
}

void VaultFacts::askCatalog(const LoadPtr& load) {
  ask(load, load->cli_->doctypeCatalog(),
      [this, load](const CLIResult<Envelope<DoctypeCatalogPayload>>& answer) {
        publish(catalog_, answer ? std::optional(answer->payload) : std::nullopt,
                &VaultFacts::catalogChanged);
        // A cancellation is no reason the vault gave: it keeps the earlier
        // refusal and leaves the facts unsettled, so the next refresh asks.
        if (load->isCancelled()) {
          end(load);
          return;
        }
        catalogMistake_ = answer ? std::nullopt : VaultFileMistake::of(answer.error());
        publish(catalogRefusal_,
                answer ? std::nullopt : std::optional(sentence(answer.error())),
                &VaultFacts::catalogRefusalChanged);
        publish(settled_, true, &VaultFacts::settledChanged);
        end(load);
      });
}

void VaultFacts::end(const LoadPtr& load) {
  // Cleared before probing falls, so an observer may start the next load.
  current_.reset();
  publish(probing_, false, &VaultFacts::probingChanged);
  load->finish();
}

QString VaultFacts::command(const QString& subcommand) const {
  const QString vault =
      path_.isEmpty() ? QString() : QStringLiteral("--vault ") + shellQuote(path_) + u' ';
  return QStringLiteral("tavro ") + vault + subcommand + QStringLiteral(" --json");
}

bool VaultFacts::nameIsAuthored() const {
  if (!probe_ || !probe_->isFound()) return false;
  const QString& file = probe_->identity.configPath;
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
    nameCache_.reset();
    return false;
  }
  const NameCache stamp{file,
                        st.st_dev,
                        st.st_ino,
                        st.st_size,
                        qint64(st.st_mtim.tv_sec),
                        qint64(st.st_mtim.tv_nsec),
                        false};
  const auto sameFile = [&stamp](const NameCache& c) {
    return c.file == stamp.file && c.device == stamp.device && c.inode == stamp.inode &&
           c.size == stamp.size && c.mtimeSeconds == stamp.mtimeSeconds &&
           c.mtimeNanoseconds == stamp.mtimeNanoseconds;
  };
  if (nameCache_ && sameFile(*nameCache_)) return nameCache_->authored;
  const auto document = ConfigDocument::contentsOf(file);
  nameCache_ = stamp;
  nameCache_->authored = document && document->block(u"name").has_value();
  return nameCache_->authored;
}

}  // namespace tavro::app
