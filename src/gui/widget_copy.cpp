// What a pasted widget takes over from the copied one, class by class
// (design mode's paste: GUIHead::PasteObject). Every class copies the base
// fields and then its own state: the value it shows, its view (scroll
// position, tab, zoom, selection) and its menu point.
//
// Never copied: surfaces and bitmaps a widget owns (each widget made its own
// at its Reset; a copy would be freed twice) and positions inside them;
// window coordinates that UpdateLayout or Draw derive from the rectangle
// (the pasted widget sits elsewhere); and a gesture in flight (a sounding
// key, an open host gesture, a drag), which belongs to the copied widget
// alone: the copy would end it a second time.
#include <algorithm>
#include <iterator>

#include "gui/button.h"
#include "gui/continous.h"
#include "gui/edit_field.h"
#include "gui/widgets/song_sequencer.h"
#include "gui/widgets/step_sequencer.h"
#include "gui/widgets/ui_8d.h"
#include "gui/widgets/ui_keyboard.h"
#include "gui/widgets/ui_partial_editor.h"
#include "gui/widgets/ui_wave_editor.h"
#include "gui/widgets/uim_envelope.h"

// ---- Buttons, meters ----

void GUIButton::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const GUIButton*>(&other)) State = o->State;
}

void CUIPartButton::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUIPartButton*>(&other)) Shown = o->Shown;
}

void GUILMeter::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const GUILMeter*>(&other)) Shown = o->Shown;
}

// ---- Text widgets: the entry's text and editing state ----

void GUITextEntryWidget::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const GUITextEntryWidget*>(&other)) Entry = o->Entry;
}

void GUISelection::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const GUISelection*>(&other)) {
    MenuX = o->MenuX;
    MenuY = o->MenuY;
  }
}

// ---- Value controls: the continuous state, then the class's own ----

void GUIContinous::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  const auto* o = dynamic_cast<const GUIContinous*>(&other);
  if (o == nullptr) return;
  Position = o->Position;
  Steps = o->Steps;
  Scale = o->Scale;
  AssignAmount = o->AssignAmount;
  LastY = o->LastY;
  StartValue = o->StartValue;
  DragPosition = o->DragPosition;
}

void GUIKnob::CopyFrom(const GUIObject& other) {
  GUIContinous::CopyFrom(other);
  if (const auto* o = dynamic_cast<const GUIKnob*>(&other)) {
    Highlight = o->Highlight;
    Phase = o->Phase;
  }
}

void CUISlider::CopyFrom(const GUIObject& other) {
  GUIContinous::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUISlider*>(&other)) PixelScale = o->PixelScale;
}

void CUIMWheel::CopyFrom(const GUIObject& other) {
  GUIContinous::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUIMWheel*>(&other)) LastDrawn = o->LastDrawn;
}

// ---- Special editors ----

void CUIKeyboard::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  // The held keys it shows; the note the copied keyboard sounds stays its own.
  if (const auto* o = dynamic_cast<const CUIKeyboard*>(&other)) std::copy(std::begin(o->Shown), std::end(o->Shown), Shown);
}

void CUI8D::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  // The ball's place is read from the engine at the next draw, into the
  // pad's own surface.
  if (const auto* o = dynamic_cast<const CUI8D*>(&other)) {
    LearnIndex = o->LearnIndex;
    BallWidth = o->BallWidth;
    BallHeight = o->BallHeight;
  }
}

void CUIMEnvelope::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUIMEnvelope*>(&other)) {
    State = o->State;
    MenuX = o->MenuX;
    MenuY = o->MenuY;
    EgColumn = o->EgColumn;
    EgStage = o->EgStage;
    EgParameterId = o->EgParameterId;
  }
}

void CUISequCtrl::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUISequCtrl*>(&other)) {
    LastStep = o->LastStep;
    LastLevel = o->LastLevel;
  }
}

void CUIStepSequencer::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUIStepSequencer*>(&other)) {
    LowestNote = o->LowestNote;
    LastStep = o->LastStep;
    MenuX = o->MenuX;
    MenuY = o->MenuY;
    MenuId = o->MenuId;
  }
}

void CUISongSequencer::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUISongSequencer*>(&other)) {
    FirstBar = o->FirstBar;
    SelectedCell = o->SelectedCell;
    MenuTrack = o->MenuTrack;
    MenuX = o->MenuX;
    MenuY = o->MenuY;
    MenuId = o->MenuId;
  }
}

void CUIPartialEditor::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUIPartialEditor*>(&other)) {
    SelectedBand = o->SelectedBand;
    SelectedPoint = o->SelectedPoint;
    MenuX = o->MenuX;
    MenuY = o->MenuY;
  }
}

void CUIWaveEditor::CopyFrom(const GUIObject& other) {
  GUIObject::CopyFrom(other);
  if (const auto* o = dynamic_cast<const CUIWaveEditor*>(&other)) {
    XScale = o->XScale;
    YScale = o->YScale;
    Type = o->Type;
    SelectedBand = o->SelectedBand;
    MenuX = o->MenuX;
    MenuY = o->MenuY;
    CopyValid = o->CopyValid;
    std::copy(std::begin(o->CopyBuffer), std::end(o->CopyBuffer), CopyBuffer);
  }
}
