#pragma once
// The drawn controls: menu button, toggle button, one-line edit and progress bar.
// (Filled in with the shell.)
namespace bw {
class TDDButton {};
class TDDToggleButton {};
class TDDEdit {};
class TDDProgress {};
}  // namespace bw
