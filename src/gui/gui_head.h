// GUIHead: the view controller of one open editor. It owns the widget list
// (sorted by layer at layout load), the current page, part and dialog, paints
// and repaints, routes mouse, wheel and keys to the widgets, and is the glue
// between a widget's descriptor and the editor's value calls.
//
// Threads: everything runs on the user-interface thread that created it,
// except the IParameterListener calls, which the audio side may make while
// it applies controllers and program changes. From there OnParameterChanged
// only sets dirty flags through an index built at layout load, and SetPage,
// PaintAll and OpenDialog only record a request that the next Idle carries
// out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "gui/gui_object.h"
#include "gui/ui_menu.h"
#include "params/parameter_listener.h"
#include "platform/random.h"

class CUnifiedDC;
class CVSTEditorKIVO;
class CGLBitmap;

// Dialog value providers: the property editor (dialog 1) and the modulation
// dialog (10) edit the widget the dialog was opened for.
class UIBaseDialog {
 public:
  virtual ~UIBaseDialog() = default;
  virtual void Init() {}
  virtual bool SetValue(const CIParameter&, const void*, int32_t) { return false; }
  virtual bool GetValue(const CIParameter&, uint32_t*) { return false; }
  // Texts of display kind 15: the provider writes at most `size` bytes.
  virtual bool GetText(const CIParameter&, char*, int32_t) { return false; }
  GUIObject* Edited = nullptr;
};
// The modulation dialog's provider: its widgets are rebound to the edited
// parameter's slots (RebindByKey), so it keeps the defaults.
class UIModulationDialog : public UIBaseDialog {};
// The property editor's provider (dialog 1): the edited widget's rectangle,
// keys, page mask, layer, dialog, font, colour and images, held until OK.
class UIPropertiesDialog : public UIBaseDialog {
 public:
  void Init() override;
  bool SetValue(const CIParameter& d, const void* data, int32_t size) override;
  bool GetValue(const CIParameter& d, uint32_t* word) override;
  bool GetText(const CIParameter& d, char* text, int32_t size) override;
  // Writes the held values into the edited widget.
  void Apply();

  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  int32_t Images[kWidgetImages] = {};
  int32_t Class = 0, Index = 0, Subindex = 0;
  int32_t PageMask = 0, Layer = 0, DialogId = 0;
  int32_t Font = 0, Red = 0, Green = 0, Blue = 0;

 private:
  int32_t* Field(int32_t subindex);
};
UIBaseDialog* CreateDialogProvider(int32_t dialog);
// The widget kind a design-menu command inserts ("----": none).
const char* ChunkIdOfMenuNumber(int32_t number);
// The colour menu's command (0-16) that selects a colour scheme; 0 for a
// scheme the menu does not offer.
int32_t ColorMenuCommandOfScheme(int32_t scheme);

constexpr int32_t kInitialPage = 2;
// The design menu and its "Design mode" command.
constexpr int32_t kDesignMenu = 1;
constexpr int32_t kDesignModeCommand = 49;
constexpr int32_t kAboutDialog = 500;
// The part effects' editors: dialogs 6, 7 and 8 (distortion, delay,
// modulation effect), opened by Sys 111-113.
constexpr int32_t kFirstEffectDialog = 6;
// The wave recorder's dialog.
constexpr int32_t kRecorderDialog = 100;
constexpr int32_t kGuiTextSize = 256;

class GUIHead : public IParameterListener {
 public:
  GUIHead(CUnifiedDC* surface, CVSTEditorKIVO* editor);
  ~GUIHead() override;
  GUIHead(const GUIHead&) = delete;
  GUIHead& operator=(const GUIHead&) = delete;

  // ---- Widget list ----
  // Reads the layout file "KIVO.gui" from the data folder (the fallback list
  // when it is missing). Called once.
  void LoadLayout();
  // Reads a layout from a path (the tests' and the layout tools' road).
  bool LoadLayoutFile(const char* path);
  GUIObject* CreateObject(const char* chunkId, int32_t parameterClass, int32_t index, int32_t subindex,
                          int32_t layer, int32_t dialog, int32_t x, int32_t y, int32_t width, int32_t height);
  const std::vector<GUIObject*>& GetObjects() const { return Objects; }
  // Appends a widget made elsewhere (design mode, tests) and takes it over.
  void AppendObject(GUIObject* object);
  // Builds the index from (class, index) to the widgets bound to it.
  void BuildDirtyIndex();

  // ---- Painting ----
  void PaintAll() override;
  void RedrawRect(const Rect& rectangle);
  // Draws again the visible widgets after `object` in the list that overlap
  // `rectangle`, then presents it.
  void RedrawAbove(GUIObject* object, const Rect& rectangle);
  void Idle();

  // ---- IParameterListener ----
  void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) override;
  int32_t GetPage() const override { return Page.load(std::memory_order_relaxed); }
  void SetPage(int32_t page) override;
  void OpenDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant) override;

  void CloseDialog();
  void ToggleAboutBox();
  void EndAboutBox();
  int32_t GetDialog() const { return Dialog; }
  // The oscillator (0-2) whose sample editor (dialog 9) was opened last.
  int32_t GetSampleOscillator() const { return SampleOscillator; }
  int32_t GetCurrentPart() const { return CurrentPart.load(std::memory_order_relaxed); }
  void SetCurrentPart(int32_t part);

  // ---- Input ----
  void OnMouseDown(uint32_t flags, int32_t x, int32_t y);
  void OnMouseMove(uint32_t flags, int32_t x, int32_t y);
  void OnMouseUp(uint32_t flags, int32_t x, int32_t y);
  // flags: the kMouse* key bits of the click (Ctrl opens the design menu).
  void OnContextMenu(int32_t x, int32_t y, uint32_t flags = 0);
  bool OnKey(uint32_t virtualKey, int32_t character, uint32_t keyData);
  GUIObject* HitTest(int32_t x, int32_t y);
  void ClearFocus();
  // Opens a pop-up menu at (x, y) for `target` (null: none); the opened
  // menu's id is remembered as the requested one.
  bool OpenMenu(int32_t menu, int32_t x, int32_t y, GUIObject* target);
  bool IsMenuOpen() const { return Menu.IsOpen(); }
  CUIMenu& GetMenu() { return Menu; }
  // A chosen record (below 1: nothing) as (root menu id, command value).
  void DispatchMenuResult(int32_t record);
  // Routes the result of a menu: own menus, the editor's, the menu target.
  void DispatchMenuCommand(int32_t menu, int32_t command);
  GUIObject* GetActive() const { return Active; }
  GUIObject* GetHovered() const { return Hovered; }
  GUIObject* GetMenuTarget() const { return MenuTarget; }
  // The menu the last right click or click menu asked for (0: none) and
  // where it was asked for.
  int32_t GetRequestedMenu() const { return RequestedMenu; }
  GUIPoint GetRequestedMenuPosition() const { return RequestedMenuAt; }
  // Tooltips: shown when the pointer rests on a widget for one idle tick.
  void TooltipStep();
  void ShowTooltip();
  void HideTooltip();
  bool IsTooltipShown() const { return TooltipShown != 0; }
  const Rect& GetTooltipRect() const { return TooltipRect; }

  // ---- Value glue ----
  bool SetValue(const CIParameter& descriptor, const void* data, int32_t size);
  bool SetBool(const CIParameter& descriptor, bool value);
  bool SetFloat(const CIParameter& descriptor, float value);
  bool SetText(const CIParameter& descriptor, const char* text);
  // Display kinds 12 and 15 (Sys texts to the editor, others through
  // SetValue) and 14 (the decimal number as a word); false otherwise.
  bool SetValueFromText(const CIParameter& descriptor, const char* text);
  // Every widget bound to (class 0, subindex = key) takes the descriptor of
  // (class, index, key); the walk stops at the first key that has none.
  void RebindByKey(int32_t key, int32_t parameterClass, int32_t index);
  bool GetValue(const CIParameter& descriptor, uint32_t* word);
  bool GetBool(const CIParameter& descriptor);
  float GetFloat(const CIParameter& descriptor);
  // Formats the value into `text` (at most `size` bytes, emptied first);
  // returns the length.
  int32_t FormatValue(const CIParameter& descriptor, char* text, int32_t size);
  float StepListValue(const CIParameter& descriptor, float value, uint32_t key);
  void SetEditorValue(int32_t type, int32_t index, float value);
  float GetEditorValue(int32_t type, int32_t index);
  const char* GetEditorText(int32_t type, int32_t index);
  void BeginGesture(const CIParameter& descriptor);
  void EndGesture(const CIParameter& descriptor);
  // Host gestures by part parameter id (the 8D pad's axes).
  void BeginEditById(int32_t id);
  void EndEditById(int32_t id);
  int32_t GetMidiController(const CIParameter& descriptor);
  void SetMidiController(const CIParameter& descriptor, int32_t controller);
  // ---- Design mode (gui_head_design.cpp) ----
  bool IsDesignMode() const { return DesignMode != 0; }
  // Design-menu commands: 49 toggles design mode, 50 opens the property
  // editor, 51 deletes the menu target, 56 pastes, others insert a widget.
  bool HandleDesignMenu(int32_t command);
  // Insert and paste: false when nothing was made.
  bool InsertObject(int32_t number);
  // The property editor's panel and widgets (dialog 1) of the built-in
  // list used when no layout file loads.
  void BuildPropertiesDialog();
  bool PasteObject();
  void MoveSelection(int32_t x, int32_t y);
  void SelectInBand();
  UIBaseDialog* GetProvider() const { return Provider; }
  GUIObject* GetCopied() const { return Copied; }

  // ---- 8D assignment and modulation ----
  // An 8D axis is being assigned (value controls then edit amounts).
  bool IsAssignMode() const;
  // The amount (-63..63) with which the current part assigns the bound part
  // parameter to the assigned axis; false (0) when there is none.
  bool GetAssignAmount(const CIParameter& descriptor, int32_t* amount) const;
  void SetAssignAmount(const CIParameter& descriptor, int32_t amount);
  // The smoothed pad positions (0..1) of quadrant 1-4 of the current part;
  // false (0.5, 0.5) without an engine or for another quadrant.
  bool Get8DAxes(int32_t quadrant, float* x, float* y) const;
  // A modulation slot of the current part moves the bound part parameter.
  bool IsModulated(const CIParameter& descriptor) const;
  CPIBase* GetParameterInterface() const;
  int32_t GetCurrentPartType() const;
  CVSTEditorKIVO* GetEditor() const { return Editor; }
  // Controls show their MIDI controller numbers (the editor's Sys 119 flag).
  bool ShowsMidiControllers() const;
  // The instance's random generator (its engine's); a generator of the view
  // controller's own without an instrument (a test's stand-in).
  CRandom& GetRandom();
  CUnifiedDC* GetSurface() const { return Surface; }
  CUIMenuResource* GetMenuResource() { return &Menu.GetResource(); }

  // The editor's open: the next Idle repaints everything.
  void RequestFullRepaint() { FullRepaint.store(1, std::memory_order_relaxed); }
  void SetStarted() { Started = 1; }
  // Test hook: called at the start of every PaintAll (on the painting thread).
  void (*PaintHook)(void* context) = nullptr;
  void* PaintHookContext = nullptr;

 private:
  bool OnUiThread() const { return std::this_thread::get_id() == UiThread; }
  void ShowPage(int32_t page);
  void RedrawFrom(size_t first, const Rect& rectangle);
  void ShowDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant);
  void DropFocusForDialog();
  void CarryOutRequests();
  bool HandleViewCommand(const CIParameter& descriptor);
  bool HandleOwnMenu(int32_t menu, int32_t command);
  bool HandleObjectMenu(int32_t command);
  bool HandleColorMenu(int32_t command);
  void DeleteObject(GUIObject* object);
  bool DesignMouseDown(uint32_t flags, int32_t x, int32_t y);
  bool DesignMouseMove(uint32_t flags, int32_t x, int32_t y);
  bool DesignMouseUp(int32_t x, int32_t y);
  bool IsUsedInDesignMode(const GUIObject* object) const;
  // Design mode's keys: Ctrl+C copies the selected widget, Ctrl+V pastes at
  // the pointer. True when the key was taken.
  bool DesignKey(uint32_t virtualKey);
  // Design mode: paints every visible widget's frame and the band.
  void PaintDesignFrame(GUIObject* object);
  void PaintBand();
  void ReleaseImagesOf(const GUIObject* object);
  void MoveDialogObjects(int32_t dialog, int32_t dx, int32_t dy);
  GUIObject* FindAboutBox();

  CUnifiedDC* Surface;
  CVSTEditorKIVO* Editor;
  // The menus come from the instrument's table; a table of its own only
  // without an instrument (a test's stand-in).
  std::unique_ptr<CMenuTable> OwnMenus;
  CRandom OwnRandom;
  CUIMenu Menu;
  std::thread::id UiThread;
  std::vector<GUIObject*> Objects;
  // (class << 16 | index, widget), sorted by key, read by the audio side.
  // A rebuild publishes a new index and frees the old one only when no
  // notification is walking it.
  using DirtyIndexList = std::vector<std::pair<uint32_t, GUIObject*>>;
  std::atomic<const DirtyIndexList*> DirtyIndex{nullptr};
  std::atomic<int32_t> Notifying{0};
  std::atomic<int32_t> CurrentPart{0};
  std::atomic<int32_t> Page{kInitialPage};
  int32_t Dialog = 0;
  int32_t SampleOscillator = 0;
  int32_t MenuX = 0, MenuY = 0;
  int32_t RequestedMenu = 0;
  GUIPoint RequestedMenuAt{};
  // The list open was opened by the press still held (at MenuPressAt).
  uint8_t MenuPress = 0;
  GUIPoint MenuPressAt{};
  GUIObject* Active = nullptr;
  GUIObject* MenuTarget = nullptr;
  GUIObject* Hovered = nullptr;
  UIBaseDialog* Provider = nullptr;
  GUIObject* Copied = nullptr;
  std::atomic<uint8_t> FullRepaint{0};
  uint8_t Started = 0;
  uint8_t ButtonDown = 0;
  int32_t PointerX = 0, PointerY = 0;
  int32_t PreviousX = -1, PreviousY = -1;
  GUIObject* TooltipWidget = nullptr;
  uint8_t TooltipShown = 0;
  Rect TooltipRect{0, 0, 0, 0};
  CGLBitmap* TooltipSaved = nullptr;
  // Requests from other threads, carried out by the next Idle.
  std::atomic<int32_t> PageRequest{-1};
  std::atomic<uint8_t> PaintRequest{0};
  // Bit 63 set: a dialog is asked for; x, y, dialog and variant in 16 bits each.
  std::atomic<uint64_t> DialogRequest{0};
  char Text[kGuiTextSize] = {};
  uint8_t DesignMode = 0;
  uint8_t Banding = 0;
  uint8_t Dragging = 0;
  // The press went to a widget of the property editor (as outside design mode).
  uint8_t DesignUsing = 0;
  // While above 0, a full repaint is only noted (PaintPending) and made once
  // when the batch ends.
  uint8_t PaintBatch = 0;
  uint8_t PaintPending = 0;
  GUIPoint BandStart{}, BandEnd{};
};
