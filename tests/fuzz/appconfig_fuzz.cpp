// Feeds arbitrary text to the app's line-by-line model of vault.yaml and
// reads it the ways the settings screens do. The model must give back the
// text it was given, and people written back must read as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>
#include <QStringList>

#include "core/configfile/config_document.hpp"

namespace app = tavro::app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const app::ConfigDocument doc(text, QStringLiteral("/v/vault.yaml"));

  // Reading again what would be written changes nothing.
  const QString written = doc.fileText();
  if (app::ConfigDocument(written, doc.path()).fileText() != written) std::abort();

  (void)doc.scalar(u"name");
  (void)doc.scalar(QStringList{"fiscal_year", "start_month"});
  (void)doc.listItems(u"ocr", u"vision_languages");
  (void)doc.listItems(u"tags", u"companies");
  if (auto records = doc.records(u"doctypes")) {
    for (const auto& r : *records) (void)r.label();
  }
  if (auto people = doc.people()) {
    auto again = doc.replacingPeople(*people);
    if (!again) return 0;
    auto back = again->people();
    if (!back || *back != *people) std::abort();
  }
  return 0;
}
