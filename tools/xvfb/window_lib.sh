# Sourced by the scripts here, which drive the real game's window under Xvfb.

# need_window_tools: what drives and looks at the window, installed where apt can, else named;
# ends the script when something is missing, so call it before anything starts.
need_window_tools() {
  local tool
  "$(dirname "$0")/../../scripts/install-deps.sh" window || exit 1
  for tool in Xvfb xwd xdotool convert bc curl; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh window)" >&2; exit 1; }
  done
}

# focus_window: the game's window given the keyboard; WIN is it.
focus_window() {
  WIN=$(xdotool search --name Brinewatch | head -1)
  xdotool windowactivate "$WIN" 2>/dev/null; xdotool windowfocus "$WIN"
}
