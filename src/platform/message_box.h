// The message box of the editor's error reports. The text always goes to
// standard error, as "title: text"; with a window system present and zenity
// installed it is also shown in a window, and the call returns when the user
// closes it.
#pragma once

enum EMessageBoxIcon { kMessageBoxError = 0, kMessageBoxInfo };

void ShowMessageBox(const char* title, const char* text, EMessageBoxIcon icon);

// The same message without waiting: the window, when one is shown, stays up
// on its own while the caller goes on.
void ShowNotice(const char* title, const char* text, EMessageBoxIcon icon);
