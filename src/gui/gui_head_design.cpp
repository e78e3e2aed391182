// Design mode of the view controller: the design menu's commands (insert,
// delete, paste, the property editor), selecting, band selection and
// moving widgets with the mouse, and the property editor's value provider.
// Every change lives in the widget list only; the next open of the editor
// reads the layout file again.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "platform/dlg_file.h"
#include "platform/window_system.h"

namespace {

constexpr int32_t kPropertiesDialog = 1;
constexpr int32_t kDialogWidgetLayer = 11;
// Design-mode frames (0x00BBGGRR): a selected widget and the band, others.
constexpr int32_t kSelectedFrame = 0x00FF00;
constexpr int32_t kDesignFrame = 0xC4C4A0;

struct MenuKind {
  int32_t Number;
  const char* ChunkId;
};
constexpr MenuKind kMenuKinds[] = {{1, "KNOB"},  {3, "SLDR"},  {5, "TEXT"},  {6, "BTTN"},  {7, "SPIN"},  {8, "EDIT"},
                                   {11, "SLCT"}, {12, "EDTS"}, {14, "MWHL"}, {16, "MENV"}, {17, "WEDT"}, {18, "DLOG"},
                                   {21, "PBTN"}, {27, "LMTR"}, {28, "INFO"}, {30, "SCTR"}, {31, "STSQ"}, {32, "SOSQ"},
                                   {33, "KEYB"}, {48, "PEDT"}, {52, "PICT"}, {53, "UI8D"}, {54, "SBPM"}, {57, "ABOX"}};

bool Meets(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

const char* ChunkIdOfMenuNumber(int32_t number) {
  for (const MenuKind& k : kMenuKinds)
    if (k.Number == number) return k.ChunkId;
  return "----";
}

// ---- Design menu ----

bool GUIHead::HandleDesignMenu(int32_t command) {
  MenuX &= ~1;
  MenuY &= ~1;
  // One repaint afterwards: the repaints the steps ask for (a dialog shown,
  // a widget deleted) are gathered into it, and a command that changed
  // nothing (a number without a widget kind, paste without a copy) needs none.
  ++PaintBatch;
  bool changed = true;
  switch (command) {
    case 49:
      DesignMode = DesignMode ? 0 : 1;
      Banding = Dragging = DesignUsing = 0;
      break;
    case 50:
      ShowDialog(MenuX, MenuY, kPropertiesDialog, 0);
      break;
    case 51:
      if (MenuTarget != nullptr) DeleteObject(MenuTarget);
      break;
    case 56:
      changed = PasteObject();
      break;
    default:
      changed = InsertObject(command);
      break;
  }
  --PaintBatch;
  if (changed || PaintPending) PaintAll();
  return true;
}

bool GUIHead::InsertObject(int32_t number) {
  GUIObject* object = CreateGUIObject(ChunkIdOfMenuNumber(number));
  if (object == nullptr) return false;
  object->SetOwner(Surface, this);
  object->X = MenuX;
  object->Y = MenuY;
  object->UpdateLayout();
  if (Dialog != 0) {
    object->DialogId = Dialog;
    object->Layer = kDialogWidgetLayer;
  }
  AppendObject(object);
  std::stable_sort(Objects.begin(), Objects.end(),
                   [](const GUIObject* a, const GUIObject* b) { return a->Layer < b->Layer; });
  return true;
}

bool GUIHead::PasteObject() {
  if (Copied == nullptr) return false;
  GUIObject* object = CreateGUIObject(Copied->ChunkId);
  if (object == nullptr) return false;
  // The base fields and the class's own state; a widget's own surfaces stay
  // as its Reset made them.
  object->CopyFrom(*Copied);
  object->X = MenuX;
  object->Y = MenuY;
  object->DialogId = 0;
  object->PageMask = static_cast<int32_t>(1u << (GetPage() & 31));
  object->Focus = 0;
  object->UpdateLayout();
  AppendObject(object);
  std::stable_sort(Objects.begin(), Objects.end(),
                   [](const GUIObject* a, const GUIObject* b) { return a->Layer < b->Layer; });
  return true;
}

// ---- Design-mode mouse ----

bool GUIHead::IsUsedInDesignMode(const GUIObject* object) const {
  // The open property editor is the designer's own tool: its panel and the
  // widgets bound to its values take the mouse as outside design mode, so
  // that its fields can be edited and OK pressed. Widgets inserted into it
  // (bound to nothing) are designed like any other.
  if (Dialog != kPropertiesDialog || object->DialogId != kPropertiesDialog) return false;
  return object->IsDialog() ||
         (object->Descriptor.Target == kTargetEditor && object->Descriptor.Class == kParamClassDlg);
}

bool GUIHead::DesignMouseDown(uint32_t flags, int32_t x, int32_t y) {
  if (!DesignMode) return false;
  Banding = Dragging = DesignUsing = 0;
  GUIObject* hit = HitTest(x, y);
  if (hit != nullptr && IsUsedInDesignMode(hit)) {
    DesignUsing = 1;
    return false;
  }
  if (hit == nullptr) return true;
  if (!(flags & kMouseShift)) ClearFocus();
  if (hit->IsChunk("BKGD")) {
    if (!(flags & kMouseShift)) {
      Banding = 1;
      BandStart = BandEnd = {x, y};
    }
    return true;
  }
  hit->TakeFocus();
  hit->DrawDesignFrame();
  for (GUIObject* object : Objects)
    if (object->HasFocus()) object->SetDragOffset(x, y);
  Dragging = 1;
  return true;
}

bool GUIHead::DesignMouseMove(uint32_t flags, int32_t x, int32_t y) {
  if (!DesignMode || DesignUsing) return false;
  if (!(flags & kMouseLeftButton)) return true;
  if (Banding) {
    BandEnd = {x, y};
    PaintAll();
  } else if (Dragging) {
    MoveSelection(x, y);
  }
  return true;
}

bool GUIHead::DesignMouseUp(int32_t x, int32_t y) {
  if (DesignUsing) {
    DesignUsing = 0;
    return false;
  }
  if (!DesignMode) return false;
  if (Banding) {
    BandEnd = {x, y};
    Banding = 0;
    SelectInBand();
    PaintAll();
  }
  Banding = Dragging = 0;
  return true;
}

bool GUIHead::DesignKey(uint32_t virtualKey) {
  // No menu offers "Copy" (object-menu command 55), so design mode takes
  // the usual keys for it and for paste.
  if (!DesignMode || !IsKeyHeld(kVkControl)) return false;
  if (virtualKey == 'C') {
    GUIObject* selected = nullptr;
    for (GUIObject* object : Objects)
      if (object->HasFocus() && object->IsVisible() && object->Layer > 0) selected = object;
    if (selected != nullptr) Copied = selected;
    return true;
  }
  if (virtualKey == 'V') {
    MenuX = PointerX;
    MenuY = PointerY;
    HandleDesignMenu(56);
    return true;
  }
  return false;
}

void GUIHead::PaintDesignFrame(GUIObject* object) {
  // Backgrounds (layer 0) fill the window and get no frame.
  if (Surface == nullptr || object->Layer <= 0) return;
  Surface->SetColor(object->HasFocus() ? kSelectedFrame : kDesignFrame);
  Surface->FrameRectangle(object->X, object->Y, object->X + object->Width - 1, object->Y + object->Height - 1);
}

void GUIHead::PaintBand() {
  if (Surface == nullptr) return;
  Surface->SetColor(kSelectedFrame);
  Surface->FrameRectangle(std::min(BandStart.x, BandEnd.x), std::min(BandStart.y, BandEnd.y),
                          std::max(BandStart.x, BandEnd.x), std::max(BandStart.y, BandEnd.y));
}

void GUIHead::MoveSelection(int32_t x, int32_t y) {
  for (GUIObject* object : Objects)
    if (object->HasFocus()) object->MoveTo(x, y);
  PaintAll();
}

void GUIHead::SelectInBand() {
  const Rect band{std::min(BandStart.x, BandEnd.x), std::min(BandStart.y, BandEnd.y),
                  std::max(BandStart.x, BandEnd.x), std::max(BandStart.y, BandEnd.y)};
  for (GUIObject* object : Objects) {
    object->DropFocus();
    if (object->DialogId != Dialog || !object->IsVisible() || object->Layer <= 0 || object->IsDialog()) continue;
    if (Meets(object->GetRect(), band)) object->TakeFocus();
  }
}

// ---- Property editor ----

int32_t* UIPropertiesDialog::Field(int32_t subindex) {
  switch (subindex) {
    case 1: return &X;
    case 2: return &Y;
    case 3: return &Width;
    case 4: return &Height;
    case 7: return &Class;
    case 8: return &Index;
    case 9: return &Subindex;
    case 10: return &PageMask;
    case 11: return &Layer;
    case 12: return &DialogId;
    case 20: return &Font;
    case 21: return &Red;
    case 22: return &Green;
    case 23: return &Blue;
    default: return nullptr;
  }
}

void UIPropertiesDialog::Init() {
  if (Edited == nullptr) return;
  const GUIObject& w = *Edited;
  X = w.X;
  Y = w.Y;
  Width = w.Width;
  Height = w.Height;
  Class = w.Descriptor.Class;
  Index = w.Descriptor.Index;
  Subindex = w.Descriptor.Subindex;
  PageMask = w.PageMask;
  Layer = w.Layer;
  DialogId = w.DialogId;
  Font = w.Font;
  Red = w.Red;
  Green = w.Green;
  Blue = w.Blue;
  std::memcpy(Images, w.Images, sizeof(Images));
}

bool UIPropertiesDialog::GetValue(const CIParameter& d, uint32_t* word) {
  if (Edited == nullptr || d.Index != 1) return false;
  if (d.Subindex == 6) return true;
  const int32_t* field = Field(d.Subindex);
  if (field == nullptr) return false;
  if (word != nullptr) *word = static_cast<uint32_t>(*field);
  return true;
}

bool UIPropertiesDialog::GetText(const CIParameter& d, char* text, int32_t size) {
  if (Edited == nullptr || d.Index != 1 || d.Subindex < 100 || d.Subindex > 115 || text == nullptr || size <= 0)
    return false;
  CGLBitmapCache cache;
  cache.GetImageName(Images[d.Subindex - 100], text, static_cast<size_t>(size));
  return true;
}

bool UIPropertiesDialog::SetValue(const CIParameter& d, const void* data, int32_t size) {
  if (Edited == nullptr) return false;
  if (d.Index == 0) {
    if (d.Subindex == 1) Apply();
    return d.Subindex == 1 || d.Subindex == 2;
  }
  if (d.Index != 1) return false;
  if (d.Subindex == 6) return true;
  if (int32_t* field = Field(d.Subindex)) {
    if (data == nullptr || size < 4) return false;
    std::memcpy(field, data, 4);
    return true;
  }
  if (d.Subindex < 100 || d.Subindex > 115) return false;
  // The bitmap dialog may answer after the property editor closed or moved on
  // to another widget: the image goes only to the editor still open on the
  // widget it was asked for.
  GUIObject* edited = Edited;
  GUIHead* head = edited->Head;
  const int32_t slot = d.Subindex - 100;
  CDialogOwnerScope owner(head != nullptr ? head->GetEditor() : nullptr);
  return gFileDialog.ChooseBitmapFile([head, edited, slot](const char* path) {
    if (head == nullptr || head->GetDialog() != kPropertiesDialog || head->GetProvider() == nullptr ||
        head->GetProvider()->Edited != edited)
      return false;
    auto* dialog = static_cast<UIPropertiesDialog*>(head->GetProvider());
    char title[CDlgFile::kBitmapTitleSize];
    gFileDialog.GetBitmapTitle(title);
    CGLBitmapCache cache;
    const int32_t id = cache.LoadUserImage(title[0] != 0 ? title : path, path);
    // A file that cannot be read leaves the image as it was.
    CGLBitmap* bitmap = id > 0 ? cache.GetUserImage(id) : nullptr;
    if (bitmap == nullptr || bitmap->GetPixels() == nullptr) return false;
    dialog->Images[slot] = id;
    dialog->Width = bitmap->GetWidth();
    dialog->Height = bitmap->GetHeight();
    head->PaintAll();
    return true;
  });
}

void UIPropertiesDialog::Apply() {
  if (Edited == nullptr) return;
  GUIObject& w = *Edited;
  w.X = X;
  w.Y = Y;
  w.Width = Width;
  w.Height = Height;
  // Keys that name no descriptor leave one that targets nothing.
  w.Bind(Class, Index, Subindex);
  w.PageMask = PageMask;
  w.Layer = Layer;
  w.DialogId = DialogId;
  w.Font = static_cast<int16_t>(Font);
  w.Red = static_cast<int16_t>(Red);
  w.Green = static_cast<int16_t>(Green);
  w.Blue = static_cast<int16_t>(Blue);
  std::memcpy(w.Images, Images, sizeof(Images));
  w.UpdateLayout();
}

// ---- The property editor of the built-in list ----

void GUIHead::BuildPropertiesDialog() {
  constexpr int32_t kPanelLayer = 10;
  constexpr int32_t d = kParamClassDlg;
  CreateObject("DLOG", d, -1, 0, kPanelLayer, kPropertiesDialog, 0, 0, 400, 200);
  for (int32_t i = 0; i < 4; ++i) {
    // X, Y, width, height; then class, index, subindex and page mask.
    CreateObject("EDIT", d, 1, 1 + i, kDialogWidgetLayer, kPropertiesDialog, 10, 10 + 20 * i, 40, 10);
    CreateObject("EDIT", d, 1, 7 + i, kDialogWidgetLayer, kPropertiesDialog, 10, 90 + 20 * i, 40, 10);
  }
  CreateObject("EDIT", d, 1, 11, kDialogWidgetLayer, kPropertiesDialog, 70, 90, 40, 10);
  CreateObject("EDIT", d, 1, 12, kDialogWidgetLayer, kPropertiesDialog, 70, 110, 40, 10);
  for (int32_t i = 0; i < 8; ++i) {
    CreateObject("TEXT", d, 1, 100 + i, kDialogWidgetLayer, kPropertiesDialog, 130, 10 + 20 * i, 120, 10);
    CreateObject("TEXT", d, 1, 108 + i, kDialogWidgetLayer, kPropertiesDialog, 260, 10 + 20 * i, 120, 10);
  }
  CreateObject("BTTN", d, 0, 1, kDialogWidgetLayer, kPropertiesDialog, 10, 175, 40, 15);
  CreateObject("BTTN", d, 0, 2, kDialogWidgetLayer, kPropertiesDialog, 60, 175, 40, 15);
}
