#include "gui/gui_head.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/draw/gl_bitmap.h"
#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_resource.h"
#include "gui/widgets/ui_about_box.h"
#include "params/menus/menu_resource.h"
#include "gui/vst_editor_kivo.h"
#include "engine/engine.h"
#include "engine/part_record.h"
#include "params/pi_base.h"
#include "platform/global_data.h"

namespace {

uint32_t DirtyKey(int32_t parameterClass, int32_t index) {
  return (static_cast<uint32_t>(parameterClass) << 16) | (static_cast<uint32_t>(index) & 0xFFFF);
}

// Value types of the instrument-side classes (the value glue's mapping).
int32_t ValueTypeOf(int32_t parameterClass) {
  switch (parameterClass) {
    case kParamClassPart:
      return kEditorValuePart;
    case kParamClassMix:
      return kEditorValueMixer;
    case kParamClassGlob:
      return kEditorValueMaster;
    case kParamClassSys:
      return kEditorValueSys;
    case kParamClassRecorder:
      return kEditorValueRecorder;
    default:
      return -1;
  }
}

// The special editors, which show their values inside themselves.
bool IsEditorOfItsOwn(const GUIObject* w) {
  for (const char* kind : {"MENV", "WEDT", "STSQ", "SCTR", "SOSQ", "PEDT", "KEYB", "UI8D", "BKGD", "DLOG", "ABOX"})
    if (w->IsChunk(kind)) return true;
  return false;
}
// A pointer that moved no further than this between press and release clicked.
constexpr int32_t kClickSlop = 3;

bool Intersects(const Rect& a, const Rect& b) {
  // An empty rectangle meets nothing.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

UIBaseDialog* CreateDialogProvider(int32_t dialog) {
  // The property editor (1) and the modulation dialog (10); the property
  // editor's own provider comes with design mode.
  if (dialog == 1) return new UIPropertiesDialog();
  if (dialog == 10) return new UIModulationDialog();
  return nullptr;
}

namespace {

// The menu table of the editor's instrument; without one, a new table kept
// in `own`.
CMenuTable& MenuTableOf(CVSTEditorKIVO* editor, std::unique_ptr<CMenuTable>& own) {
  IEditorInstrument* instrument = editor != nullptr ? editor->GetInstrument() : nullptr;
  if (CPIBase* parameters = instrument != nullptr ? instrument->GetParameterInterface() : nullptr)
    return parameters->GetMenuTable();
  own = std::make_unique<CMenuTable>();
  return *own;
}

}  // namespace

GUIHead::GUIHead(CUnifiedDC* surface, CVSTEditorKIVO* editor)
    : Surface(surface),
      Editor(editor),
      Menu(MenuTableOf(editor, OwnMenus)),
      UiThread(std::this_thread::get_id()) {
  if (Editor != nullptr) Editor->SetShowMidiControllers(false);
}

GUIHead::~GUIHead() {
  delete DirtyIndex.exchange(nullptr);
  for (GUIObject* object : Objects) delete object;
  Objects.clear();
  delete Provider;
  delete TooltipSaved;
}

// ---- Widget list ----

bool GUIHead::LoadLayoutFile(const char* path) {
  GUIResource resource;
  const bool opened = path != nullptr ? resource.Open(path) : resource.OpenDataFile();
  bool ok = opened && resource.ReadImages();
  std::vector<GUIObject*> read;
  if (ok) {
    bool bound = false;
    while (GUIObject* object = resource.ReadObject(&bound)) {
      // Rows the editor does not offer (audio driver, rate, latency) are
      // left out; their records have been read past all the same.
      if (bound && !object->Descriptor.Available) {
        delete object;
        continue;
      }
      object->SetOwner(Surface, this);
      read.push_back(object);
    }
  }
  // Unpublish the index before the widgets it names go.
  std::vector<GUIObject*> old;
  old.swap(Objects);
  BuildDirtyIndex();
  for (GUIObject* object : old) delete object;
  Active = MenuTarget = Hovered = TooltipWidget = Copied = nullptr;
  if (ok) {
    Objects = std::move(read);
    std::stable_sort(Objects.begin(), Objects.end(),
                     [](const GUIObject* a, const GUIObject* b) { return a->Layer < b->Layer; });
  } else {
    // Missing or damaged: the fallback list. Its background lies on layer 0,
    // as every background does, so that only full repaints draw it.
    // It covers the window, so that a right click anywhere on it reaches it.
    CreateObject("BKGD", -1, -1, 0, 0, 0, 0, 0, 960, 650);
    CreateObject("KNOB", 0, 1, 0, 2, 0, 100, 100, 20, 20);
    BuildPropertiesDialog();
  }
  BuildDirtyIndex();
  return ok;
}

void GUIHead::LoadLayout() { LoadLayoutFile(nullptr); }

GUIObject* GUIHead::CreateObject(const char* chunkId, int32_t parameterClass, int32_t index, int32_t subindex,
                                 int32_t layer, int32_t dialog, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
  GUIObject* object = CreateGUIObject(chunkId);
  if (object == nullptr) return nullptr;
  object->SetOwner(Surface, this);
  object->Layer = layer;
  object->DialogId = dialog;
  object->X = x;
  object->Y = y;
  object->Width = width;
  object->Height = height;
  if (index >= 0) object->Bind(parameterClass, index, subindex);
  Objects.push_back(object);
  return object;
}

void GUIHead::AppendObject(GUIObject* object) {
  if (object == nullptr) return;
  object->SetOwner(Surface, this);
  Objects.push_back(object);
  BuildDirtyIndex();
}

void GUIHead::BuildDirtyIndex() {
  auto* index = new DirtyIndexList();
  for (GUIObject* object : Objects) {
    const CIParameter& d = object->Descriptor;
    if (d.Target != kTargetInstrument || d.Class < 0 || d.Index < 0) continue;
    index->emplace_back(DirtyKey(d.Class, d.Index), object);
  }
  std::stable_sort(index->begin(), index->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const DirtyIndexList* old = DirtyIndex.exchange(index, std::memory_order_seq_cst);
  while (Notifying.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  delete old;
}

// ---- Painting ----

void GUIHead::PaintAll() {
  if (!OnUiThread()) {
    PaintRequest.store(1, std::memory_order_relaxed);
    return;
  }
  if (PaintBatch != 0) {
    PaintPending = 1;
    return;
  }
  PaintPending = 0;
  if (PaintHook != nullptr) PaintHook(PaintHookContext);
  if (Surface == nullptr) return;
  for (GUIObject* object : Objects) {
    if (!object->IsVisible()) continue;
    object->Draw();
    object->ClearDirty();
    if (DesignMode) PaintDesignFrame(object);
  }
  if (DesignMode && Banding) PaintBand();
  if (Surface->GetWindow() != nullptr) Surface->PresentAll(Surface->GetWindow());
}

void GUIHead::RedrawRect(const Rect& r) { RedrawFrom(0, r); }

void GUIHead::RedrawAbove(GUIObject* object, const Rect& r) {
  // The widget was drawn again over its own frame.
  if (DesignMode && object != nullptr && object->IsVisible()) PaintDesignFrame(object);
  const auto it = std::find(Objects.begin(), Objects.end(), object);
  RedrawFrom(it == Objects.end() ? Objects.size() : static_cast<size_t>(it - Objects.begin()) + 1, r);
}

void GUIHead::RedrawFrom(size_t first, const Rect& r) {
  if (Surface == nullptr || r.right <= r.left || r.bottom <= r.top) return;
  Surface->ClipLeft = r.left;
  Surface->ClipTop = r.top;
  Surface->ClipRight = r.right;
  Surface->ClipBottom = r.bottom;
  for (size_t k = first; k < Objects.size(); ++k) {
    GUIObject* object = Objects[k];
    if (object->Layer <= 0 || !object->IsVisible() || !Intersects(object->GetRect(), r)) continue;
    object->Draw();
    if (DesignMode) PaintDesignFrame(object);
  }
  if (DesignMode && Banding) PaintBand();
  Surface->ClipLeft = 0;
  Surface->ClipTop = 0;
  Surface->ClipRight = 10000;
  Surface->ClipBottom = 10000;
  if (Surface->GetWindow() != nullptr) Surface->Present(Surface->GetWindow(), r.left, r.top, r.right, r.bottom);
}

void GUIHead::CarryOutRequests() {
  const uint64_t dialog = DialogRequest.exchange(0, std::memory_order_acq_rel);
  const int32_t page = PageRequest.exchange(-1, std::memory_order_acq_rel);
  if (page >= 0) ShowPage(page);
  if (dialog & (uint64_t{1} << 63)) {
    auto field = [&](int k) { return static_cast<int32_t>(static_cast<int16_t>((dialog >> (16 * k)) & 0xFFFF)); };
    ShowDialog(field(0), field(1), field(2), field(3) & 0x7FFF);
  }
  if (PaintRequest.exchange(0, std::memory_order_acq_rel)) FullRepaint.store(1, std::memory_order_relaxed);
}

void GUIHead::Idle() {
  // An open menu lies over the widgets: nothing draws until it closes.
  if (Menu.IsOpen()) return;
  if (TooltipShown) {
    TooltipStep();
    return;
  }
  CarryOutRequests();
  if (FullRepaint.exchange(0, std::memory_order_relaxed)) {
    PaintAll();
    return;
  }
  for (GUIObject* object : Objects)
    if (object->IsVisible()) object->IdleStep();
  TooltipStep();
}

void GUIHead::TooltipStep() {
  if (!TooltipShown) {
    if (Hovered != nullptr && Hovered != TooltipWidget && PointerX == PreviousX && PointerY == PreviousY) {
      TooltipWidget = Hovered;
      ShowTooltip();
    }
    PreviousX = PointerX;
    PreviousY = PointerY;
  } else if (Hovered != TooltipWidget) {
    HideTooltip();
  }
}

void GUIHead::ShowTooltip() {
  if (Surface == nullptr || TooltipWidget == nullptr) return;
  const char* text = TooltipWidget->GetTooltip(PointerX, PointerY);
  if (text == nullptr || std::strlen(text) <= 1) return;
  Surface->GetFont().SelectFont(0);
  const int32_t old = Surface->GetFont().SetSpacing(2);
  const int32_t w = Surface->GetFont().TextWidth(text);
  Surface->GetFont().SetSpacing(old);
  const int32_t width = Surface->GetWidth();
  Rect box{PointerX + 12, PointerY + 20, PointerX + w / 4 + 20, PointerY + 36};
  if (box.right > width) {
    box.right = width;
    box.left = width - w / 4 - 8;
  }
  // The tooltip never covers its own widget's value: a control (a knob
  // shows its value on its label line while it has the focus, a field or a
  // slider its caption under the box) keeps its box and the line under it
  // clear; the tooltip goes below that, or above the widget near the
  // window's bottom. The editors of their own (envelopes, spectra, steps,
  // song, keyboard, pad) show their values themselves and keep the usual
  // place at the pointer.
  const Rect own = TooltipWidget->GetRect();
  if (!IsEditorOfItsOwn(TooltipWidget)) {
    const int32_t line = Surface->GetFont().GetLineHeight() + 2;
    const Rect clear{own.left, own.top - line, own.right, own.bottom + line};
    if (Intersects(box, clear)) {
      const int32_t height = box.bottom - box.top;
      box.top = clear.bottom + 2;
      box.bottom = box.top + height;
      if (box.bottom > Surface->GetHeight()) {
        box.bottom = clear.top - 2;
        box.top = box.bottom - height;
      }
    }
  }
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.bottom = std::min(box.bottom, Surface->GetHeight());
  if (box.right <= box.left || box.bottom <= box.top) return;
  // The back buffer under the box, to put back when the tooltip goes.
  CGLBitmap& back = Surface->GetBackBuffer();
  delete TooltipSaved;
  TooltipSaved = new CGLBitmap();
  if (!TooltipSaved->Create(box.right - box.left, box.bottom - box.top, 24)) {
    delete TooltipSaved;
    TooltipSaved = nullptr;
    return;
  }
  const size_t rowBytes = static_cast<size_t>(box.right - box.left) * 3;
  for (int32_t y = box.top; y < box.bottom; ++y)
    std::memcpy(TooltipSaved->PixelAddress(0, y - box.top), back.PixelAddress(box.left, y), rowBytes);
  Surface->SetColor(0xC8FFFF);
  Surface->FillRectangle(box, 1.0f);
  Surface->SetColor(0x000000);
  Surface->FrameRectangle(box.left, box.top, box.right - 1, box.bottom - 1);
  Surface->DrawString(box.left + 4, box.top + 4, text, kTextTransparent, 2, 0);
  TooltipRect = box;
  TooltipShown = 1;
  if (Surface->GetWindow() != nullptr) Surface->Present(Surface->GetWindow(), box.left, box.top, box.right, box.bottom);
}

void GUIHead::HideTooltip() {
  if (!TooltipShown) return;
  const Rect& box = TooltipRect;
  if (Surface != nullptr && TooltipSaved != nullptr) {
    CGLBitmap& back = Surface->GetBackBuffer();
    const size_t rowBytes = static_cast<size_t>(box.right - box.left) * 3;
    for (int32_t y = box.top; y < box.bottom; ++y)
      std::memcpy(back.PixelAddress(box.left, y), TooltipSaved->PixelAddress(0, y - box.top), rowBytes);
    if (Surface->GetWindow() != nullptr)
      Surface->Present(Surface->GetWindow(), box.left, box.top, box.right, box.bottom);
  }
  delete TooltipSaved;
  TooltipSaved = nullptr;
  TooltipShown = 0;
  FullRepaint.store(1, std::memory_order_relaxed);
}

// ---- Listener ----

void GUIHead::OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) {
  if (part != -1 && part != CurrentPart.load(std::memory_order_relaxed)) return;
  const uint32_t key = DirtyKey(parameterClass, index);
  Notifying.fetch_add(1, std::memory_order_seq_cst);
  if (const DirtyIndexList* list = DirtyIndex.load(std::memory_order_seq_cst)) {
    auto it = std::lower_bound(list->begin(), list->end(), key,
                               [](const auto& entry, uint32_t k) { return entry.first < k; });
    for (; it != list->end() && it->first == key; ++it) it->second->MarkDirty();
  }
  Notifying.fetch_sub(1, std::memory_order_release);
}

void GUIHead::SetPage(int32_t page) {
  if (!OnUiThread()) {
    PageRequest.store(page, std::memory_order_relaxed);
    return;
  }
  ShowPage(page);
}

void GUIHead::ShowPage(int32_t page) {
  // Page 2 stands for the current part's synthesis page.
  if (page == kInitialPage) {
    const int32_t type = GetCurrentPartType();
    if (type != 0) page = 4 + type;
  }
  if (page < 0) page = 0;
  Page.store(page, std::memory_order_relaxed);
  PaintAll();
}

void GUIHead::SetCurrentPart(int32_t part) {
  CurrentPart.store(std::clamp(part, 0, 15), std::memory_order_relaxed);
}

void GUIHead::OpenDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant) {
  if (!OnUiThread()) {
    auto pack = [](int32_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
    DialogRequest.store((uint64_t{1} << 63) | pack(x) | (pack(y) << 16) | (pack(dialog) << 32) |
                            ((pack(variant) & 0x7FFF) << 48),
                        std::memory_order_release);
    return;
  }
  ShowDialog(x, y, dialog, variant);
}

void GUIHead::ShowDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant) {
  // The sample editor's oscillator counts even when the layout lacks the panel.
  if (dialog == 9) SampleOscillator = std::clamp(variant, 0, 2);
  if (Dialog != 0) {
    delete Provider;
    Provider = nullptr;
    Dialog = 0;
  }
  // The closed dialog's panel image goes with it, also when the new dialog
  // has no panel.
  if (Surface != nullptr) Surface->DialogImage = nullptr;
  GUIObject* panel = nullptr;
  for (GUIObject* object : Objects)
    if (object->DialogId == dialog) {
      panel = object;
      break;
    }
  if (panel == nullptr) {
    PaintAll();
    return;
  }
  Provider = CreateDialogProvider(dialog);
  Dialog = dialog;
  if (Provider != nullptr) {
    Provider->Edited = MenuTarget;
    Provider->Init();
    const GUIPoint corner = panel->ClampToWindow(x + 4, y + 4);
    MoveDialogObjects(dialog, corner.x - panel->X, corner.y - panel->Y);
  }
  panel->SelectImage(variant);
  if (Surface != nullptr) {
    Surface->DialogImage = panel->GetImage();
    Surface->DialogX = panel->X;
    Surface->DialogY = panel->Y;
  }
  PaintAll();
}

void GUIHead::MoveDialogObjects(int32_t dialog, int32_t dx, int32_t dy) {
  for (GUIObject* object : Objects)
    if (object->DialogId == dialog) {
      object->X += dx;
      object->Y += dy;
    }
}

void GUIHead::DropFocusForDialog() {
  // A dialog opened from a control (the modulation dialog from a knob) took
  // over from it: when it closes, the control shows its caption again, not
  // the value it showed while the pointer rested on it. In design mode the
  // focus is the selection, which the property editor leaves as it is.
  if (DesignMode) return;
  for (GUIObject* object : Objects)
    if (object->HasFocus()) object->DropFocus();
}

void GUIHead::CloseDialog() {
  if (Dialog == 0) return;
  DropFocusForDialog();
  delete Provider;
  Provider = nullptr;
  Dialog = 0;
  if (Surface != nullptr) Surface->DialogImage = nullptr;
  PaintAll();
}

GUIObject* GUIHead::FindAboutBox() {
  for (GUIObject* object : Objects)
    if (object->IsChunk("ABOX")) return object;
  return nullptr;
}

void GUIHead::ToggleAboutBox() {
  GUIObject* box = FindAboutBox();
  if (box == nullptr) return;
  delete Provider;
  Provider = nullptr;
  auto* about = box->IsChunk("ABOX") ? static_cast<CUIAboutBox*>(box) : nullptr;
  if (Dialog == kAboutDialog) {
    Dialog = 0;
    PaintAll();
    if (about != nullptr) about->Hide();
  } else {
    const Rect area = about != nullptr ? about->Show() : box->GetRect();
    Dialog = kAboutDialog;
    RedrawRect(area);
  }
}

void GUIHead::EndAboutBox() {
  if (Dialog != kAboutDialog) return;
  Dialog = -1;
  PaintAll();
}

// ---- Input ----

GUIObject* GUIHead::HitTest(int32_t x, int32_t y) {
  for (auto it = Objects.rbegin(); it != Objects.rend(); ++it)
    if ((*it)->HitTestObject(x, y)) return *it;
  return nullptr;
}

void GUIHead::ClearFocus() {
  bool dropped = false;
  for (GUIObject* object : Objects)
    if (object->HasFocus()) {
      object->DropFocus();
      // In design mode the frames change colour: one repaint below.
      if (!DesignMode) object->Redraw();
      dropped = true;
    }
  if (DesignMode && dropped) PaintAll();
}

void GUIHead::OnMouseDown(uint32_t flags, int32_t x, int32_t y) {
  HideTooltip();
  ButtonDown = 1;
  if (Menu.IsOpen()) {
    MenuPress = 0;
    Menu.OnClickOutside(flags, x, y);
    return;
  }
  if (DesignMouseDown(flags, x, y)) return;
  GUIObject* hit = HitTest(x, y);
  if (hit == nullptr) return;
  const int32_t menu = hit->GetClickMenu(x, y);
  if (menu != 0) {
    const GUIPoint at = hit->GetClickMenuPosition();
    // The release of this press stays with the menu only after a drag: a
    // list opened near the window's bottom lies under the pointer, and a
    // plain click must not choose the item that happens to be there.
    MenuPress = OpenMenu(menu, at.x, at.y, hit) ? 1 : 0;
    MenuPressAt = {x, y};
    Active = hit;
    return;
  }
  if (hit->IsEditField()) {
    ClearFocus();
    hit->TakeFocus();
  }
  hit->MouseDown(flags, x, y);
  Active = hit;
}

void GUIHead::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
  PointerX = x;
  PointerY = y;
  Hovered = nullptr;
  if (Menu.IsOpen()) {
    if (MenuPress && (std::abs(x - MenuPressAt.x) > kClickSlop || std::abs(y - MenuPressAt.y) > kClickSlop))
      MenuPress = 0;
    Menu.OnMouseMove(flags, x, y);
    return;
  }
  if (DesignMouseMove(flags, x, y)) return;
  if (Active != nullptr) {
    if (flags & kMouseLeftButton) {
      Active->MouseDrag(flags, x, y);
    } else if (GUIObject* under = HitTest(x, y)) {
      under->MouseHover(x, y);
    }
    return;
  }
  GUIObject* under = HitTest(x, y);
  if (under == nullptr) return;
  if (!under->HasFocus() && under->Layer > 1 && !under->IsDialog()) {
    ClearFocus();
    if (!under->IsEditField()) {
      under->TakeFocus();
      under->Redraw();
    }
  }
  under->MouseHover(x, y);
  Hovered = under;
}

void GUIHead::OnMouseUp(uint32_t flags, int32_t x, int32_t y) {
  ButtonDown = 0;
  if (Menu.IsOpen()) {
    if (MenuPress) {
      // The click that opened the list: it stays open for the choice.
      MenuPress = 0;
      return;
    }
    DispatchMenuResult(Menu.OnClick(flags, x, y));
    return;
  }
  MenuPress = 0;
  if (DesignMouseUp(x, y)) return;
  if (Active != nullptr) {
    GUIObject* active = Active;
    active->MouseUp(flags, x, y);
    if (!active->IsEditField()) Active = nullptr;
  }
}

void GUIHead::OnContextMenu(int32_t x, int32_t y, uint32_t flags) {
  HideTooltip();
  MenuX = x;
  MenuY = y;
  GUIObject* target = HitTest(x, y);
  // The design menu opens where no widget takes the point. A page
  // background that covers the whole window would leave no such point, so
  // the background counts as no widget for the design menu: with Ctrl held,
  // and in design mode for every right click. On any other widget the menu
  // opens for that widget, so that "Property editor" and "Delete" act on it.
  if (target == nullptr || DesignMode || (flags & kMouseControl)) {
    OpenMenu(1, x, y, target != nullptr && !target->IsChunk("BKGD") ? target : nullptr);
    return;
  }
  if (target->IsChunk("BKGD") || target->IsDialog()) {
    if (x < 80 && y < 40) {
      OpenMenu(3, x, y, target);  // colours
    } else {
      const int32_t menu = target->GetContextMenu(x, y);
      const GUIPoint at = target->GetContextMenuPosition();
      OpenMenu(menu, at.x, at.y, target);
    }
    return;
  }
  if (const int32_t menu = target->GetContextMenu(x, y); menu != 0) {
    const GUIPoint at = target->GetContextMenuPosition();
    OpenMenu(menu, at.x, at.y, target);
    return;
  }
  OpenMenu(target->GetParameterMenu(GetParameterInterface(), x, y), x, y, target);
}

bool GUIHead::OpenMenu(int32_t menu, int32_t x, int32_t y, GUIObject* target) {
  MenuTarget = target;
  RequestedMenu = menu;
  RequestedMenuAt = {x, y};
  if (menu == 0) return false;
  // The design menu's "Design mode" carries a check mark while this editor
  // is in design mode (the menu table is shared: set at every opening).
  if (menu == kDesignMenu) {
    CUIMenuResource& resource = Menu.GetResource();
    for (int32_t position = 1;; ++position) {
      const int32_t record = resource.FindRecord(kDesignMenu, position);
      if (record < 0) break;
      if (resource.GetCommand(record) == kDesignModeCommand && resource.GetRecord(record)->Kind == kMenuKindItem)
        resource.SetItemCheck(kDesignMenu, position, DesignMode ? 1 : 0, false);
    }
  }
  return Menu.Open(Surface, x, y, menu, Rect{0, 0, 0, 0}, 0);
}

void GUIHead::DispatchMenuResult(int32_t record) {
  if (record < 1) return;
  // A choice in a submenu arrives with the id of the menu that was opened.
  DispatchMenuCommand(Menu.GetMenuId(), Menu.GetResource().GetCommand(record));
}

void GUIHead::DispatchMenuCommand(int32_t menu, int32_t command) {
  if (HandleOwnMenu(menu, command)) return;
  if (Editor != nullptr && Editor->HandleMenu(menu, command)) return;
  if (MenuTarget != nullptr && MenuTarget->MenuCommand(menu, command)) MenuTarget = nullptr;
}

bool GUIHead::HandleOwnMenu(int32_t menu, int32_t command) {
  switch (menu) {
    case 1:
      return HandleDesignMenu(command);
    case 2:
    case 4:
      return HandleObjectMenu(command);
    case 3:
      return HandleColorMenu(command);
    default:
      return false;
  }
}

namespace {
// The colour menu's commands 0-16 and the drawing surface's schemes.
constexpr int32_t kColorSchemes[17] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 100, 102, 103, 101, 104, 105, 106};
}  // namespace

int32_t ColorMenuCommandOfScheme(int32_t scheme) {
  for (int32_t command = 0; command < 17; ++command)
    if (kColorSchemes[command] == scheme) return command;
  return 0;
}

bool GUIHead::HandleColorMenu(int32_t command) {
  if (command >= 0 && command < 17 && Surface != nullptr) Surface->SetColorScheme(kColorSchemes[command]);
  PaintAll();
  return true;
}

bool GUIHead::HandleObjectMenu(int32_t command) {
  GUIObject* target = MenuTarget;
  switch (command) {
    case 50:
      ShowDialog(MenuX, MenuY, 1, 0);
      break;
    case 51:
      if (target != nullptr) DeleteObject(target);
      break;
    case 52:
      if (target != nullptr && target->PrepareModulationDialog()) ShowDialog(MenuX, MenuY, 10, 0);
      break;
    case 53:
      if (target != nullptr && Editor != nullptr) Editor->LearnController(target->GetLearnClass(), target->GetLearnIndex());
      break;
    case 54:
      if (target != nullptr && Editor != nullptr)
        Editor->ForgetController(target->GetLearnClass(), target->GetLearnIndex());
      break;
    case 55:
      Copied = target;
      break;
    default:
      break;
  }
  return true;
}

void GUIHead::DeleteObject(GUIObject* object) {
  const auto it = std::find(Objects.begin(), Objects.end(), object);
  if (it == Objects.end()) return;
  Objects.erase(it);
  // Unpublish the index before the widget goes.
  BuildDirtyIndex();
  for (GUIObject** p : {&Active, &MenuTarget, &Hovered, &TooltipWidget, &Copied})
    if (*p == object) *p = nullptr;
  // The property editor of the deleted widget closes with it.
  if (Provider != nullptr && Provider->Edited == object) {
    Provider->Edited = nullptr;
    if (Dialog == 1) CloseDialog();
  }
  ReleaseImagesOf(object);
  delete object;
  PaintAll();
}

void GUIHead::ReleaseImagesOf(const GUIObject* object) {
  // Slots are process-wide: a slot that no widget of this editor uses any
  // more is freed even when another editor may still show it.
  CGLBitmapCache cache;
  for (int32_t id : object->Images) {
    if (id <= 0) continue;
    bool used = false;
    for (const GUIObject* other : Objects)
      if (std::find(std::begin(other->Images), std::end(other->Images), id) != std::end(other->Images)) used = true;
    if (!used) cache.FreeSlot(id);
  }
}

bool GUIHead::OnKey(uint32_t virtualKey, int32_t character, uint32_t keyData) {
  HideTooltip();
  if (Menu.IsOpen()) {
    const int32_t record = Menu.OnKey(virtualKey, character, keyData);
    DispatchMenuResult(record);
    // The keys that walk the menu stay with it; others go on to the host.
    return record >= 0 || virtualKey == kVkReturn || virtualKey == kVkEscape || virtualKey == kVkLeft ||
           virtualKey == kVkRight || virtualKey == kVkUp || virtualKey == kVkDown;
  }
  if (DesignKey(virtualKey)) return true;
  bool handled = false;
  if (Active != nullptr) {
    handled = Active->KeyDown(virtualKey, character, keyData);
    if (!handled && Dialog != 0 &&
        (virtualKey == kVkReturn || virtualKey == kVkEscape || virtualKey == kVkF1 + 4)) {
      CloseDialog();
      handled = true;
    }
  } else {
    // The widget under the pointer, or else the one that has the focus.
    GUIObject* target = Hovered;
    if (target == nullptr)
      for (GUIObject* object : Objects)
        if (object->HasFocus() && object->IsVisible()) target = object;
    if (target != nullptr) handled = target->KeyDown(virtualKey, character, keyData);
  }
  if (!handled && virtualKey == kVkSpace) {
    if (Editor != nullptr) Editor->SetValue(kEditorValuePlayToggle, 0, 0.0f);
    handled = true;
  }
  return handled;
}

// ---- Value glue ----

bool GUIHead::SetValue(const CIParameter& d, const void* data, int32_t size) {
  if (d.Target == kTargetEditor) {
    if (d.Class == kParamClassDlg) {
      if (Provider == nullptr) return false;
      const bool result = Provider->SetValue(d, data, size);
      if (d.Index == 0 && (d.Subindex == 1 || d.Subindex == 2)) CloseDialog();
      return result;
    }
    if (d.Class == kParamClassPage) return HandleViewCommand(d);
    return false;
  }
  if (d.Target != kTargetInstrument || Editor == nullptr || data == nullptr) return false;
  float v = 0.0f;
  if (d.DisplayKind == kDisplaySwitch) {
    v = *static_cast<const uint8_t*>(data) != 0 ? 1.0f : 0.0f;
  } else {
    if (size < 4) return false;
    std::memcpy(&v, data, 4);
  }
  if (d.Class == kParamClassPart) {
    Editor->SetValue(kEditorValuePart, d.Index, v);
    if (CPIBase* parameters = GetParameterInterface()) parameters->OnEditorValueChanged(false, d.Index, v);
    return true;
  }
  if (d.Class == kParamClassSampler) return Editor->SetSampleValue(d.Index, d.Subindex, v), true;
  if (d.Class == kParamClassTransport) return Editor->SetValue(d.Index, d.Subindex, v), true;
  const int32_t type = ValueTypeOf(d.Class);
  if (type < 0) return false;
  Editor->SetValue(type, d.Index, v);
  return true;
}

bool GUIHead::SetBool(const CIParameter& d, bool value) {
  const uint8_t b = value ? 1 : 0;
  if (d.DisplayKind == kDisplaySwitch) return SetValue(d, &b, 1);
  const float f = value ? 1.0f : 0.0f;
  return SetValue(d, &f, 4);
}

bool GUIHead::SetFloat(const CIParameter& d, float value) {
  if (d.DisplayKind == kDisplaySwitch) {
    const uint8_t b = value != 0.0f ? 1 : 0;
    return SetValue(d, &b, 1);
  }
  return SetValue(d, &value, 4);
}

bool GUIHead::SetText(const CIParameter& d, const char* text) {
  if (text == nullptr) return false;
  return SetValue(d, text, static_cast<int32_t>(std::strlen(text)));
}

bool GUIHead::SetValueFromText(const CIParameter& d, const char* text) {
  if (text == nullptr) return false;
  if (d.DisplayKind == kDisplayValueList || d.DisplayKind == kDisplayText) {
    // Instrument values take texts only through the Sys texts (program
    // name, labels); the dialogs' providers take the text with its length.
    if (d.Target == kTargetInstrument)
      return d.Class == kParamClassSys && Editor != nullptr && Editor->SetText(kEditorValueSys, d.Index, text);
    return SetText(d, text);
  }
  if (d.DisplayKind == kDisplayDesignerNumber) {
    // The whole text must be a decimal number (blanks around it allowed).
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != 0) return false;
    if (d.Target != kTargetInstrument) {
      const int32_t n = static_cast<int32_t>(std::clamp<long>(parsed, INT32_MIN, INT32_MAX));
      return SetValue(d, &n, 4);
    }
    // An instrument value gets the number within its range, normalised.
    if (!(d.Range > 0.0f)) return false;
    const double n = std::clamp(static_cast<double>(parsed), static_cast<double>(d.Min),
                                static_cast<double>(d.Min) + d.Range);
    return SetFloat(d, static_cast<float>((n - d.Min) / d.Range));
  }
  return false;
}

void GUIHead::RebindByKey(int32_t key, int32_t parameterClass, int32_t index) {
  for (GUIObject* object : Objects) {
    if (object->Descriptor.Class != 0 || object->Descriptor.Subindex != key) continue;
    const CIParameter* found = FindParameter(parameterClass, index, key);
    if (found == nullptr) return;
    object->Descriptor = *found;
  }
  BuildDirtyIndex();
}

bool GUIHead::GetValue(const CIParameter& d, uint32_t* word) {
  if (word == nullptr) return false;
  float v = 0.0f;
  if (d.Target == kTargetEditor) {
    if (d.Class == kParamClassDlg && Provider != nullptr) return Provider->GetValue(d, word);
    // A page button is on while its page shows (page 2 stands for the
    // synthesis pages 5-10).
    if (d.Class == kParamClassPage && d.Index == 140) {
      const int32_t page = GetPage();
      *word = page == d.Subindex || (d.Subindex == kInitialPage && page >= 5 && page <= 10) ? 1u : 0u;
      return true;
    }
    return false;
  }
  if (d.Target != kTargetInstrument || Editor == nullptr) return false;
  if (d.Class == kParamClassSampler) {
    v = Editor->GetSampleValue(d.Index, d.Subindex);
  } else if (d.Class == kParamClassTransport) {
    v = Editor->GetValue(d.Index, 0);
  } else {
    const int32_t type = ValueTypeOf(d.Class);
    if (type < 0) return false;
    v = Editor->GetValue(type, d.Index);
  }
  if (d.DisplayKind == kDisplaySwitch) {
    *word = v > 0.0f ? 1u : 0u;
  } else {
    std::memcpy(word, &v, 4);
  }
  return true;
}

bool GUIHead::GetBool(const CIParameter& d) {
  uint32_t word = 0;
  if (!GetValue(d, &word)) return false;
  if (d.DisplayKind == kDisplaySwitch) return word != 0;
  float v;
  std::memcpy(&v, &word, 4);
  return v > 0.0f;
}

float GUIHead::GetFloat(const CIParameter& d) {
  uint32_t word = 0;
  if (!GetValue(d, &word)) return 0.0f;
  if (d.DisplayKind == kDisplaySwitch) return word != 0 ? 1.0f : 0.0f;
  float v;
  std::memcpy(&v, &word, 4);
  return v;
}

int32_t GUIHead::FormatValue(const CIParameter& d, char* text, int32_t size) {
  if (text == nullptr || size <= 0) return 0;
  text[0] = 0;
  if (d.Target == kTargetInstrument && Editor != nullptr) {
    if (d.Class == kParamClassSampler) {
      Editor->GetSampleText(d.Index, d.Subindex, text, static_cast<size_t>(size));
    } else if (d.Class == kParamClassTransport) {
      Editor->GetText(d.Index, 0, text, static_cast<size_t>(size));
    } else if (ValueTypeOf(d.Class) >= 0) {
      Editor->GetText(ValueTypeOf(d.Class), d.Index, text, static_cast<size_t>(size));
    }
    return static_cast<int32_t>(std::strlen(text));
  }
  uint32_t word = 0;
  GetValue(d, &word);
  float v;
  std::memcpy(&v, &word, 4);
  const size_t n = static_cast<size_t>(size);
  switch (d.DisplayKind) {
    case 0: std::snprintf(text, n, "%6.2f", v); break;
    case 1: std::snprintf(text, n, "%s", word != 0 ? "true" : "false"); break;
    case 2: std::snprintf(text, n, "%4.1f %%", v); break;
    case 3: std::snprintf(text, n, "%4.1f dB", v); break;
    case 4: std::snprintf(text, n, "%5.2f s", v); break;
    case 5: std::snprintf(text, n, "%7.0f", v); break;
    case 6: std::snprintf(text, n, "%4.1f ct", v); break;
    case 7: std::snprintf(text, n, "%3.2f", (v - 0.5f) * 2.0f); break;
    case 12:
    case 14: std::snprintf(text, n, "%6d", static_cast<int32_t>(word)); break;
    case 15:
      // The provider writes the text itself, within the buffer's size.
      text[0] = 0;
      if (d.Target == kTargetEditor && d.Class == kParamClassDlg && Provider != nullptr)
        Provider->GetText(d, text, size);
      text[size - 1] = 0;
      break;
    case 8: case 9: case 10: case 11: case 13: std::snprintf(text, n, "%5.2f", v); break;
    default: break;
  }
  return static_cast<int32_t>(std::strlen(text));
}

float GUIHead::StepListValue(const CIParameter& d, float value, uint32_t key) {
  if (d.ValueList <= 0) return value;
  return static_cast<float>(Menu.GetResource().StepValue(d.ValueList, static_cast<int32_t>(value), static_cast<int32_t>(key)));
}

bool GUIHead::HandleViewCommand(const CIParameter& d) {
  if (d.Index != 140) return false;
  if (Dialog >= 1 && Dialog <= 99) CloseDialog();
  SetPage(d.Subindex);
  return true;
}

void GUIHead::SetEditorValue(int32_t type, int32_t index, float value) {
  if (Editor == nullptr) return;
  Editor->SetValue(type, index, value);
  if (type == kEditorValuePart)
    if (CPIBase* parameters = GetParameterInterface()) parameters->OnEditorValueChanged(false, index, value);
}

float GUIHead::GetEditorValue(int32_t type, int32_t index) {
  return Editor != nullptr ? Editor->GetValue(type, index) : 0.0f;
}

const char* GUIHead::GetEditorText(int32_t type, int32_t index) {
  Text[0] = 0;
  if (Editor != nullptr) Editor->GetText(type, index, Text, sizeof(Text));
  return Text;
}

void GUIHead::BeginGesture(const CIParameter& d) {
  if (d.Class == kParamClassPart && d.Target == kTargetInstrument && Editor != nullptr) Editor->BeginEdit(d.Index);
}

void GUIHead::EndGesture(const CIParameter& d) {
  if (d.Class == kParamClassPart && d.Target == kTargetInstrument && Editor != nullptr) Editor->EndEdit(d.Index);
}

void GUIHead::BeginEditById(int32_t id) {
  if (Editor != nullptr) Editor->BeginEdit(id);
}

void GUIHead::EndEditById(int32_t id) {
  if (Editor != nullptr) Editor->EndEdit(id);
}

bool GUIHead::IsAssignMode() const {
  const CPIBase* parameters = GetParameterInterface();
  return parameters != nullptr && parameters->IsAssignMode();
}

bool GUIHead::ShowsMidiControllers() const { return Editor != nullptr && Editor->ShowsMidiControllers(); }

CRandom& GUIHead::GetRandom() {
  IEditorInstrument* instrument = Editor != nullptr ? Editor->GetInstrument() : nullptr;
  CEngine* engine = instrument != nullptr ? instrument->GetEngine() : nullptr;
  return engine != nullptr ? engine->Random : OwnRandom;
}

bool GUIHead::GetAssignAmount(const CIParameter& d, int32_t* amount) const {
  if (amount == nullptr) return false;
  *amount = 0;
  CPIBase* parameters = GetParameterInterface();
  if (parameters == nullptr || d.Target != kTargetInstrument || d.Class != kParamClassPart) return false;
  int32_t value = 0;
  if (!parameters->GetAssignment(GetCurrentPart(), d.Index, value)) return false;
  *amount = value;
  return true;
}

void GUIHead::SetAssignAmount(const CIParameter& d, int32_t amount) {
  CPIBase* parameters = GetParameterInterface();
  if (parameters == nullptr || d.Target != kTargetInstrument || d.Class != kParamClassPart) return;
  parameters->SetAssignment(GetCurrentPart(), d.Index, amount);
}

bool GUIHead::Get8DAxes(int32_t quadrant, float* x, float* y) const {
  float ax = 0.5f, ay = 0.5f;
  bool ok = false;
  IEditorInstrument* instrument = Editor != nullptr ? Editor->GetInstrument() : nullptr;
  if (instrument != nullptr && quadrant >= 1 && quadrant <= 4) {
    // The render smooths the axes on its own thread: the instrument tells
    // them as the render last published them.
    const int32_t first = PartId::k8DSmoothedFirst + 2 * (quadrant - 1);
    float x0 = 0.0f, y0 = 0.0f;
    if (instrument->GetPartEngineValue(GetCurrentPart(), first, &x0) &&
        instrument->GetPartEngineValue(GetCurrentPart(), first + 1, &y0)) {
      ax = x0;
      ay = y0;
      ok = true;
    }
  }
  if (x != nullptr) *x = ax;
  if (y != nullptr) *y = ay;
  return ok;
}

bool GUIHead::IsModulated(const CIParameter& d) const {
  CPIBase* parameters = GetParameterInterface();
  if (parameters == nullptr) return false;
  // Only part parameters have modulation slots.
  return parameters->IsModulated(d.Target != kTargetInstrument || d.Class != kParamClassPart, d.Index);
}

int32_t GUIHead::GetMidiController(const CIParameter& d) {
  return Editor != nullptr ? Editor->GetController(d.Class, d.Index) : -1;
}

void GUIHead::SetMidiController(const CIParameter& d, int32_t controller) {
  if (Editor != nullptr) Editor->SetController(d.Class, d.Index, controller);
}

CPIBase* GUIHead::GetParameterInterface() const {
  return Editor != nullptr && Editor->GetInstrument() != nullptr ? Editor->GetInstrument()->GetParameterInterface()
                                                                 : nullptr;
}

int32_t GUIHead::GetCurrentPartType() const {
  return Editor != nullptr ? Editor->GetPartSynthType(GetCurrentPart()) : 0;
}
