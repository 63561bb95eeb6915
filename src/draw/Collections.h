#pragma once
// Groups of drawn controls with one highlighted item, keyboard and mouse selection.
// (Filled in with the shell.)
#include "draw/Controls.h"
namespace bw {
class TDDBtnCollection {};
class TDDOptBtnCollection {};
class TDDTextBtnCollection {};
}  // namespace bw
