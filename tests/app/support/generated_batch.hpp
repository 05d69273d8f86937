// A large ingest answer for the Review screen's tests and benchmarks.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavro::app::test {

// An answer of `count` proposals: of every ten, seven to file, two
// unclassified (one of them skipped) and one unreadable.
inline QByteArray generatedBatchJson(int count) {
  QByteArray json = R"({"command":"ingest","status":"ok","schema_version":1,"proposals":[)";
  for (int n = 1; n <= count; ++n) {
    const int kind = n % 10;
    const bool unclassified = kind == 7 || kind == 8;
    const bool skip = kind == 8 || kind == 9;
    json += QStringLiteral(
                R"(%1{"index":%2,"source":"/in/batch/folder-%3/scan-%2.pdf","doctype":"%4",)"
                R"("category":"finance","confidence":%5,"classifier":"rules","ocr_engine":"pdftotext",)"
                R"("dest":"Finance/Invoices/%6/invoice-%2.pdf","skip":%7})")
                .arg(n == 1 ? "" : ",")
                .arg(n)
                .arg(n % 97)
                .arg(unclassified ? "unclassified" : kind == 9 ? "" : "invoice")
                .arg(unclassified || kind == 9 ? "0" : "0.9")
                .arg(2000 + n % 25)
                .arg(skip ? "true" : "false")
                .toUtf8();
  }
  return json + "]}";
}

}  // namespace tavro::app::test
