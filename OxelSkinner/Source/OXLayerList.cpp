/*
 * Keeps an ordered set of layers and shows the active one. Membership is held on both sides, in
 * the list's FLayers and in the layer's FLayerList; SetLayerList and the layer's destructor change
 * it through InsertLayer and RemoveLayer, which keep the two in step. The Select methods,
 * ShowControl and the index setter end in SetActiveLayer, which moves the focus, swaps visibility
 * and fires OnLayerChanged. The list deletes its remaining layers when it is destroyed.
 */
#include "OXLayerList.h"

#include <algorithm>

#include "OXUtils.h"
#include "vcl/Forms.h"

namespace ox {

using namespace vcl;

// ---------------------------------------------------------------- TOXLayer

TOXLayer::TOXLayer(TComponent *AOwner) : TOXCustomLayer(AOwner) {}

// A layer may be freed on its own, so it leaves the list here; otherwise FLayers and FActiveLayer
// would keep a dangling pointer.
TOXLayer::~TOXLayer()
{
    if (FLayerList)
        FLayerList->RemoveLayer(this);
}

void TOXLayer::SetLayerList(TOXCustomLayerList *Value)
{
    if (Value == FLayerList)
        return;
    // The old list must let go first, because RemoveLayer clears FLayerList, which is then set to
    // the new list.
    if (FLayerList)
        FLayerList->RemoveLayer(this);
    FLayerList = Value;
    if (Value)
        Value->InsertLayer(this);
}

int TOXLayer::GetIndex()
{
    if (!FLayerList)
        return -1;
    const auto &v = FLayerList->FLayers;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void TOXLayer::SetIndex(int Value)
{
    if (!FLayerList)
        return;
    const int last = FLayerList->GetLayerCount() - 1;
    if (Value < 0 || Value > last)
        RaiseSkinErrorFmt("%d is an invalid index value. Index must be between 0 and %d", Value, last);
    FLayerList->MoveLayer(this, Value);
    Repaint();
}

// ---------------------------------------------------------------- TOXCustomLayerList

TOXCustomLayerList::TOXCustomLayerList(TComponent *AOwner) : TCustomControl(AOwner)
{
    ControlStyle = csDoubleClicks;
    SetBounds(Left(), Top(), 80, 80);
    SetActiveLayerIndex(0);
}

TOXCustomLayerList::~TOXCustomLayerList()
{
    // The flag must be set before the layers go, so that RemoveLayer does not activate another
    // layer after each deletion.
    FDestroying = true;
    FreeLayers();
}

TOXLayer *TOXCustomLayerList::GetLayer(int Index) const
{
    if (Index < 0 || Index >= GetLayerCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FLayers[static_cast<size_t>(Index)];
}

// Makes a member layer the visible one. A layer of another list is ignored, and so is the layer
// already active. With nullptr the current layer is hidden, none is shown and OnLayerChanged does
// not fire.
void TOXCustomLayerList::SetActiveLayer(TOXLayer *Value)
{
    if (Value && Value->FLayerList != this)
        return;
    if (Value == FActiveLayer)
        return;
    TCustomForm *form = GetParentForm(this);
    // The focus is parked on the list before the old layer is hidden, so it does not stay on a
    // control that disappears. The check for ActiveControl further down then recognises this and
    // passes the focus to the new layer.
    if (form && form->ActiveControl() && ContainsControl(form->ActiveControl()))
        form->SetActiveControl(this);
    if (FActiveLayer)
        FActiveLayer->SetVisible(false);
    FActiveLayer = Value;
    if (!Value)
        return;
    Value->SetVisible(true);
    Value->BringToFront();
    // The platform's select-first: a tab stop first, else any control of
    // the layer that can take the focus.
    if (form && form->ActiveControl() == this)
        Value->SelectFirst();
    if (OnLayerChanged)
        OnLayerChanged(this);
}

void TOXCustomLayerList::SetActiveLayerIndex(int Index)
{
    // An index out of range becomes nullptr, which hides the current layer.
    SetActiveLayer(Index >= 0 && Index < GetLayerCount() ? FLayers[static_cast<size_t>(Index)] : nullptr);
}

int TOXCustomLayerList::GetActiveLayerIndex() const
{
    return FActiveLayer ? FActiveLayer->GetIndex() : -1;
}

TOXLayer *TOXCustomLayerList::AddLayer()
{
    // The layer's component owner is the list's owner, not the list, yet FreeLayers deletes it
    // with the list.
    auto *layer = new TOXLayer(Owner());
    layer->SetLayerList(this);
    layer->SetParent(this);
    layer->SetVisible(true);
    // InsertLayer does not activate a layer while the form is loading, so it is done here for that
    // case; otherwise this call returns at once.
    SetActiveLayer(layer);
    return layer;
}

bool TOXCustomLayerList::SelectFirstLayer()
{
    if (FLayers.empty())
        return false;
    SetActiveLayerIndex(0);
    return true;
}

bool TOXCustomLayerList::SelectLastLayer()
{
    if (FLayers.empty())
        return false;
    SetActiveLayerIndex(GetLayerCount() - 1);
    return true;
}

bool TOXCustomLayerList::SelectNextLayer()
{
    const int i = GetActiveLayerIndex();
    // With no active layer i is -1: an empty list gives -1 >= -1 and returns false, while a list
    // of two goes on to select layer 0.
    if (i >= GetLayerCount() - 1)
        return false;
    SetActiveLayerIndex(i + 1);
    return true;
}

bool TOXCustomLayerList::SelectPriorLayer()
{
    const int i = GetActiveLayerIndex();
    // This covers both the first layer and -1 for no active layer.
    if (i <= 0)
        return false;
    SetActiveLayerIndex(i - 1);
    return true;
}

void TOXCustomLayerList::SetBorderWidth(int Value)
{
    if (Value == FBorderWidth)
        return;
    FBorderWidth = Value;
    Realign();
    Invalidate();
}

void TOXCustomLayerList::InsertLayer(TOXLayer *Layer)
{
    FLayers.push_back(Layer);
    // The back pointer must be set before SetActiveLayer, which ignores a layer whose FLayerList
    // is not this list.
    Layer->FLayerList = this;
    Layer->SetParent(this);
    if (!HasState(csLoading))
        SetActiveLayer(Layer);
    Invalidate();
}

void TOXCustomLayerList::RemoveLayer(TOXLayer *Layer)
{
    Layer->FLayerList = nullptr;
    FLayers.erase(std::remove(FLayers.begin(), FLayers.end(), Layer), FLayers.end());
    const bool wasActive = Layer == FActiveLayer;
    // Cleared before another layer is selected, so that SetActiveLayer does not try to hide the
    // layer that is leaving, which may be in its destructor.
    if (wasActive)
        FActiveLayer = nullptr;
    // A list that is going away only lets its layers go: showing another
    // layer or calling the handler would reach a form that is being freed.
    if (Destroying())
        return;
    if (wasActive)
        SelectFirstLayer();
    Invalidate();
}

void TOXCustomLayerList::MoveLayer(TOXLayer *Layer, int Index)
{
    auto it = std::find(FLayers.begin(), FLayers.end(), Layer);
    if (it == FLayers.end())
        return;
    // Taking the layer out first makes Index its final position: moving A to 2 in A, B, C leaves
    // B, C, and inserting at 2 gives B, C, A. The caller checks the range.
    FLayers.erase(it);
    FLayers.insert(FLayers.begin() + Index, Layer);
}

void TOXCustomLayerList::FreeLayers()
{
    while (!FLayers.empty())
        delete FLayers.back(); // each leaves the list as it goes
    FLayers.clear();
}

void TOXCustomLayerList::AdjustClientRect(TRect &Rect)
{
    TCustomControl::AdjustClientRect(Rect);
    Rect.Left += FBorderWidth;
    Rect.Top += FBorderWidth;
    Rect.Right -= FBorderWidth;
    Rect.Bottom -= FBorderWidth;
}

void TOXCustomLayerList::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    // Keeps the list's own painting from drawing over its layers.
    Params.Style |= win::WS_CLIPCHILDREN;
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomLayerList::ShowControl(TControl *AControl)
{
    auto *layer = dynamic_cast<TOXLayer *>(AControl);
    // A request to show a member layer makes it the active one, so that two layers are not visible
    // together.
    if (layer && layer->FLayerList == this)
        SetActiveLayer(layer);
    TCustomControl::ShowControl(AControl);
}

void TOXCustomLayerList::Paint()
{
    // The active layer covers the client area.
    if (HasState(csDesigning))
        DrawDesignFrame(this);
}

void TOXCustomLayerList::WndProc(TMessage &Message)
{
    if (Message.Msg == win::WM_WINDOWPOSCHANGED) {
        TCustomControl::WndProc(Message);
        Invalidate();
        return;
    }
    TCustomControl::WndProc(Message);
}

} // namespace ox
