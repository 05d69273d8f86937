/*
 * Reads a ConfigProblem field by field; only the code is required, so a problem without a key or
 * line still reads.
 */
#include "core/cli/config_problem.hpp"

namespace tavro::app {

ConfigProblem ConfigProblem::read(FieldReader& r) {
  return {.code = r.required<QString>(u"code"),
          .key = r.value<QString>(u"key"),
          .line = r.optional<qint64>(u"line"),
          .value = r.optional<QString>(u"value"),
          .reason = r.optional<QString>(u"reason"),
          .file = r.optional<QString>(u"file")};
}

}  // namespace tavro::app
