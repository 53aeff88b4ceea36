#pragma once

// Where the tests find the built programs and the checkout's files. The paths are written into
// one generated source of the test support, not into every test's compile line, so the compiler
// cache serves a clone in another folder too.

#include <QString>

namespace testpaths {

QString Simulator();  // quorvex-sim
QString Program();    // quorvex
QString SourceDir();  // the checkout
QString DataDir();    // the reference tables that ship beside the program (data/)

}  // namespace testpaths
