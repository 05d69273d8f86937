// The byte streams of one invocation (base/io.hpp), under the names the
// commands use.
#pragma once

#include "base/io.hpp"

namespace tavro::cli {

using io::ErrOutputClosed;
using io::FdReader;
using io::FdWriter;
using io::Fprintf;
using io::Reader;
using io::StringReader;
using io::StringWriter;
using io::Writer;

}  // namespace tavro::cli
