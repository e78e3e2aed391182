/*
 * Writes a message to standard error and flushes it, then hands the same text to zenity if DISPLAY
 * or WAYLAND_DISPLAY is set and not empty.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/shell.h"

namespace {
bool HasWindowSystem() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}
}  // namespace

void ShowMessageBox(const char* title, const char* text, EMessageBoxIcon icon) {
  if (title == nullptr) title = "";
  if (text == nullptr) text = "";
  fprintf(stderr, "%s: %s\n", title, text);
  fflush(stderr);
  if (!HasWindowSystem()) return;

  // Joined to its option name, a text starting with "-" cannot read as an option. Both strings
  // must outlive argv, which points into them.
  const std::string titleOption = std::string("--title=") + title;
  const std::string textOption = std::string("--text=") + text;
  const char* const argv[] = {"zenity",           icon == kMessageBoxError ? "--error" : "--info",
                              "--no-markup",      titleOption.c_str(),
                              textOption.c_str(), nullptr};
  ShellStart(argv);
}
