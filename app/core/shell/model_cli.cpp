/*
 * Creates the wrapped TavroCLI as a QObject child, deleted with its parent.
 */
#include "core/shell/model_cli.hpp"

namespace tavro::app {

TavroModelCLI::TavroModelCLI(BinaryResolver resolver, QObject* parent)
    : ModelCLI(parent), cli_(new TavroCLI(std::move(resolver), std::nullopt, this)) {}

}  // namespace tavro::app
