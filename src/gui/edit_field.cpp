#include "gui/edit_field.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "gui/draw/gl_font.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "params/parameter_class.h"
#include "platform/global_data.h"
#include "platform/window_system.h"

namespace {

bool IsPrintable(int32_t character) { return character >= 32 && character < 127; }

Rect CaptionLine(const GUIObject& o, CUnifiedDC* surface) {
  const int32_t line = surface != nullptr ? surface->GetFont().GetLineHeight() : 0;
  return {o.X, o.Y + o.Height, o.X + o.Width + 1, o.Y + o.Height + line + 1};
}

Rect Union(const Rect& a, const Rect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The focused entry: fresh text in yellow on black (shown as selected),
// otherwise in `color` with the caret while it is shown.
void DrawEntry(CUnifiedDC* surface, const CTextEntry& entry, int32_t x, int32_t y, int32_t color) {
  surface->GetFont().SelectFont(0);
  const int32_t caret = std::min<int32_t>(entry.Caret, static_cast<int32_t>(std::strlen(entry.Text)));
  if (entry.Fresh) {
    surface->SetColor(0x00FFFF);
    surface->SetTextBackColor(0x000000);
    surface->DrawEditString(x, y, entry.Text, -1, kTextRestore, 2);
  } else {
    surface->SetColor(color);
    surface->DrawEditString(x, y, entry.Text, entry.CaretShown ? caret : -1, kTextTransparent, 2);
  }
}

}  // namespace

// ---- CTextEntry ----

void CTextEntry::Reset() {
  Text[0] = 0;
  Caret = 0;
  BlinkCounter = 0;
  Fresh = 1;
  CaretShown = 1;
}

void CTextEntry::Begin(const char* text) {
  if (text != Text) {
    const size_t length = text != nullptr ? std::min(std::strlen(text), sizeof(Text) - 1) : 0;
    std::memmove(Text, text != nullptr ? text : "", length);
    Text[length] = 0;
  }
  Caret = static_cast<int32_t>(std::strlen(Text));
  CaretShown = 1;
  Fresh = 1;
}

void CTextEntry::SelectAll() {
  Caret = static_cast<int32_t>(std::strlen(Text));
  CaretShown = 1;
  Fresh = 1;
}

bool CTextEntry::Blink() {
  ++BlinkCounter;
  if (BlinkCounter % 8 != 0) return false;
  CaretShown = CaretShown ? 0 : 1;
  return true;
}

CTextEntry::Action CTextEntry::Key(uint32_t key, int32_t character, bool* handled) {
  *handled = true;
  if (Fresh && key != kVkShift) {
    if (IsPrintable(character) || key == kVkBack || key == kVkDelete) {
      Text[0] = 0;
      Caret = 0;
    }
    Fresh = 0;
  }
  const int32_t length = static_cast<int32_t>(std::strlen(Text));
  Caret = std::clamp(Caret, 0, length);
  if (IsPrintable(character)) {
    // A 28th character is refused, but the key stays with the field: a
    // blank typed into a full field must not start playback.
    if (length < kEditTextLength) {
      std::memmove(Text + Caret + 1, Text + Caret, static_cast<size_t>(length - Caret + 1));
      Text[Caret++] = static_cast<char>(character);
    }
    return kEdited;
  }
  switch (key) {
    case kVkBack:
      if (Caret > 0) {
        std::memmove(Text + Caret - 1, Text + Caret, static_cast<size_t>(length - Caret + 1));
        --Caret;
      }
      return kEdited;
    case kVkReturn: return kCommit;
    case kVkEscape: return kRevert;
    case kVkLeft:
      if (Caret > 0) --Caret;
      return kEdited;
    case kVkRight:
      if (Caret < length && Caret < 31) ++Caret;
      return kEdited;
    case kVkHome:
      Caret = 0;
      return kEdited;
    case kVkEnd:
      Caret = length;
      return kEdited;
    case kVkDelete:
      Text[0] = 0;
      Caret = 0;
      return kEdited;
    default:
      *handled = false;
      return kNone;
  }
}

// ---- GUITextEntryWidget ----

void GUITextEntryWidget::Reset() {
  GUIObject::Reset();
  Entry.Reset();
}

void GUITextEntryWidget::Idle() {
  if (Focus && Entry.Blink()) Redraw();
}

bool GUITextEntryWidget::KeyDown(uint32_t key, int32_t character, uint32_t) {
  // A field that has given up its focus takes no more keys.
  if (!Focus) return false;
  if (Surface != nullptr) Surface->SetCursorShape(kCursorNone);
  bool handled = false;
  if (IsKeyHeld(kVkControl) && key != kVkControl && key != kVkShift) {
    // Ctrl+A selects the whole text (the next key replaces it); other
    // Ctrl combinations type nothing and go on to the host.
    if (key != 'A') return false;
    Entry.SelectAll();
    Redraw();
    return true;
  }
  const CTextEntry::Action action = Entry.Key(key, character, &handled);
  if (action == CTextEntry::kCommit) {
    if (Head != nullptr) Head->SetValueFromText(Descriptor, Entry.Text);
    DropFocus();
  } else if (action == CTextEntry::kRevert) {
    RevertText();
    DropFocus();
  }
  Redraw();
  return handled;
}

// ---- GUIEditField ----

void GUIEditField::LoadText() {
  char text[kGuiTextSize];
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
  // At most 27 characters of a longer value text (a program name of 35).
  const size_t length = std::min(std::strlen(text), sizeof(Entry.Text) - 1);
  std::memcpy(Entry.Text, text, length);
  Entry.Text[length] = 0;
}

void GUIEditField::TakeFocus() {
  Focus = 1;
  LoadText();
  Entry.Begin(Entry.Text);
  Redraw();
}

void GUIEditField::MouseHover(int32_t, int32_t) {
  if (Surface != nullptr) Surface->SetCursorShape(kCursorIBeam);
}

int32_t GUIEditField::GetParameterMenu(CPIBase*, int32_t, int32_t) {
  // The names of the eight 8D controls offer MIDI learn and forget.
  if (Descriptor.Class == kParamClassSys && Descriptor.Index >= 143 && Descriptor.Index <= 150) return 4;
  return 0;
}

Rect GUIEditField::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  if (!Focus) LoadText();
  if (!BlitImage(1)) FillWhiteBox();
  Rect drawn = GetRect();
  const char* label = GetLabel();
  if (label[0] != 0) {
    // Under the box (the box is as high as the layout made it).
    DrawCaption(X, Y, X + Width, Y + Height, 0, Height, label, Focus != 0);
    drawn = Union(drawn, CaptionLine(*this, Surface));
  }
  const int32_t color = GetTextColor(0x000000);
  Surface->GetFont().SelectFont(0);
  if (Focus) {
    DrawEntry(Surface, Entry, X + 3, Y + 2, color);
  } else {
    Surface->SetColor(color);
    Surface->DrawEditString(X + Width / 2, Y + 2, Entry.Text, -1, kTextCenter | kTextTransparent, 2);
  }
  return drawn;
}

// ---- GUISelection ----

float GUISelection::ItemRange() const { return Descriptor.Range >= 1.0f ? Descriptor.Range : 1.0f; }

void GUISelection::TakeFocus() {
  Focus = 1;
  if (ShowsMidiBox()) BeginMidiBox();
}

void GUISelection::DropFocus() {
  Focus = 0;
  if (ShowsMidiBox()) EndMidiBox();
}

Rect GUISelection::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  if (!BlitImage(Focus ? 2 : 1)) FillWhiteBox();
  if (ShowsMidiBox()) DrawMidiBox(X + Width - 9, Y + Height / 2 - 1);
  char text[kGuiTextSize];
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
  DrawWrappedText(text);
  return GetRect();
}

void GUISelection::DrawWrappedText(const char* text) {
  CGLFont& font = Surface->GetFont();
  font.SelectFont(0);
  const int32_t line = font.GetLineHeight();
  const int32_t lines = line > 0 ? std::max(1, (Height - 2) / line) : 1;
  if (lines == 1) {
    DrawTextAt(X, Y, X + Width - 6, 2, 2, text, 0x141414);
    return;
  }
  // A box of several lines (the mixer's program names in their narrow
  // strips) breaks its text at blanks, so that a name shows whole words, as
  // many as the lines hold; its letters stand closer (no extra spacing), so
  // that a long word still fits the strip.
  const int32_t width = Width - 4;
  const int32_t oldSpacing = font.SetSpacing(0);
  char row[kGuiTextSize];
  const char* p = text;
  // A program's number ("004 Warm String Pad") gives its lines to the name.
  if (std::isdigit(static_cast<unsigned char>(p[0])) && std::isdigit(static_cast<unsigned char>(p[1])) &&
      std::isdigit(static_cast<unsigned char>(p[2])) && p[3] == ' ')
    p += 4;
  for (int32_t k = 0; k < lines && *p != 0; ++k) {
    while (*p == ' ') ++p;
    size_t taken = 0, fits = 0;
    for (;;) {
      size_t end = taken;
      while (p[end] == ' ') ++end;
      while (p[end] != 0 && p[end] != ' ') ++end;
      if (end == taken || end >= sizeof(row)) break;
      std::memcpy(row, p, end);
      row[end] = 0;
      if (fits > 0 && (font.TextWidth(row) + 3) / 4 > width) break;
      fits = taken = end;
      if (p[end] == 0) break;
    }
    // A word longer than the line goes on over the next line from where it
    // stops fitting (the last line cuts it).
    std::memcpy(row, p, fits);
    row[fits] = 0;
    if (fits == 0 || (font.TextWidth(row) + 3) / 4 > width) {
      const size_t length = std::min(fits > 0 ? fits : std::strlen(p), sizeof(row) - 1);
      fits = 1;
      while (fits < length) {
        std::memcpy(row, p, fits + 1);
        row[fits + 1] = 0;
        if ((font.TextWidth(row) + 3) / 4 > width) break;
        ++fits;
      }
      if (k + 1 == lines) fits = length;
    }
    std::memcpy(row, p, fits);
    row[fits] = 0;
    Surface->SetColor(0x141414);
    Surface->DrawString(X + 2, Y + 2 + k * line, row, kTextTransparent, 0, width);
    p += fits;
  }
  font.SetSpacing(oldSpacing);
}

int32_t GUISelection::GetClickMenu(int32_t, int32_t) {
  // Reading the value lets the instrument write the lists it fills at run
  // time (a part's programs) before the list opens.
  if (Descriptor.ValueList != 0 && Head != nullptr) Head->GetFloat(Descriptor);
  return Descriptor.ValueList;
}

bool GUISelection::MenuCommand(int32_t, int32_t command) {
  if (Head != nullptr) Head->SetFloat(Descriptor, static_cast<float>(command) / ItemRange());
  Redraw();
  return true;
}

void GUISelection::MouseDown(uint32_t, int32_t, int32_t) {
  if (Head == nullptr) return;
  const float item = static_cast<float>(static_cast<int32_t>(ItemRange() * Head->GetFloat(Descriptor)));
  Head->SetFloat(Descriptor, item / ItemRange());
}

bool GUISelection::KeyDown(uint32_t key, int32_t character, uint32_t keyData) {
  if (ShowsMidiBox()) return MidiBoxKey(key, character, keyData);
  if (Head == nullptr) return false;
  switch (key) {
    case kVkPrior: case kVkNext: case kVkEnd: case kVkHome: case kVkUp: case kVkDown: break;
    default: return false;
  }
  const float item = static_cast<float>(static_cast<int32_t>(ItemRange() * Head->GetFloat(Descriptor)));
  Head->SetFloat(Descriptor, Head->StepListValue(Descriptor, item, key) / ItemRange());
  Redraw();
  return true;
}

int32_t GUISelection::GetContextMenu(int32_t x, int32_t y) {
  MenuX = x;
  MenuY = y;
  return Descriptor.ContextMenu;
}

// ---- GUIEditSelection ----

void GUIEditSelection::TakeFocus() {
  Focus = 1;
  char text[kGuiTextSize];
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
  const char* shown = text;
  // The program name shows without its number: everything up to and
  // including the first blank goes (a fixed count of characters would eat
  // into a name, or add a blank to it at every Enter).
  if (Descriptor.Class == kParamClassSys && Descriptor.Index == 5) {
    const char* blank = std::strchr(text, ' ');
    if (blank != nullptr) shown = blank + 1;
  }
  Entry.Begin(shown);
  Redraw();
}

int32_t GUIEditSelection::GetClickMenu(int32_t x, int32_t) {
  // The drop-down strip at the right edge; the program list is written
  // afresh as it opens (reading the value writes it).
  if (x <= X + Width - 10) return 0;
  if (Descriptor.ValueList != 0 && Head != nullptr) Head->GetFloat(Descriptor);
  return Descriptor.ValueList;
}

bool GUIEditSelection::MenuCommand(int32_t, int32_t command) {
  if (Head != nullptr) Head->SetFloat(Descriptor, static_cast<float>(command) / 128.0f);
  Redraw();
  return true;
}

void GUIEditSelection::MouseDown(uint32_t, int32_t, int32_t) {
  if (Head == nullptr) return;
  const int32_t item = static_cast<int32_t>(128.0f * Head->GetFloat(Descriptor));
  Head->SetFloat(Descriptor, static_cast<float>(item) / 128.0f);
}

Rect GUIEditSelection::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  if (!BlitImage(Focus ? 2 : 1)) FillWhiteBox();
  if (Focus) {
    DrawEntry(Surface, Entry, X + 2, Y + 2, 0x000000);
  } else {
    char text[kGuiTextSize];
    text[0] = 0;
    if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
    DrawTextAt(X, Y, X + Width, 2, 2, text, 0x141414);
  }
  return GetRect();
}

// ---- GUITextField ----

void GUITextField::MouseDown(uint32_t, int32_t, int32_t) {
  // The trigger is the value 1.0.
  if (Head != nullptr) Head->SetFloat(Descriptor, 1.0f);
  Redraw();
}

Rect GUITextField::Draw() {
  ClearDirty();
  if (Surface == nullptr) return {0, 0, 0, 0};
  if (!BlitImage(1)) FillWhiteBox();
  // The whole field is reported, so that its own area reaches the window.
  Rect drawn = GetRect();
  const char* label = GetLabel();
  if (label[0] != 0) {
    DrawCaption(X, Y, X + Width, Y + Height, 0, Height, label, Focus != 0);
    drawn = Union(drawn, CaptionLine(*this, Surface));
  }
  char text[kGuiTextSize];
  text[0] = 0;
  if (Head != nullptr) Head->FormatValue(Descriptor, text, sizeof(text));
  Surface->GetFont().SelectFont(0);
  Surface->SetColor(0x000000);
  Surface->DrawEditString(X + 3, Y, text, -1, kTextTransparent, 2);
  return drawn;
}
