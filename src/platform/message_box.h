// The message box of the editor's error reports. The text always goes to
// standard error, as "title: text"; with a window system present and zenity
// installed it is also shown in a window of its own. The call never waits
// for the window: it stays open while the editor and the sound go on, until
// the person closes it or the last editor window closes.
#pragma once

enum EMessageBoxIcon { kMessageBoxError = 0, kMessageBoxInfo };

void ShowMessageBox(const char* title, const char* text, EMessageBoxIcon icon);
