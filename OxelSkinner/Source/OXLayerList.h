// The layer list: a stack of layers, each filling the list's client area,
// of which one (the active layer) is shown at a time. Switching hides the
// old layer, shows and raises the new one and, when the keyboard focus was
// inside the list, moves it to the first control of the new layer.
#pragma once

#include <string>
#include <vector>

#include "OXClasses.h"

namespace ox {

class TOXCustomLayerList;

class TOXLayer : public TOXCustomLayer
{
public:
    explicit TOXLayer(vcl::TComponent *AOwner);
    ~TOXLayer() override;
    VCL_CLASS(TOXLayer)

    TOXCustomLayerList *LayerList() const { return FLayerList; }
    // Leaves the old list (when any) and joins the new one (when any).
    void SetLayerList(TOXCustomLayerList *Value);
    // The position in the list's layers; -1 without a list.
    int GetIndex() override;
    // Moves the layer within its list; raises for a value outside the list.
    void SetIndex(int Value) override;

private:
    friend class TOXCustomLayerList;
    TOXCustomLayerList *FLayerList = nullptr;
};

class TOXCustomLayerList : public vcl::TCustomControl
{
public:
    explicit TOXCustomLayerList(vcl::TComponent *AOwner);
    ~TOXCustomLayerList() override;
    VCL_CLASS(TOXCustomLayerList)

    int GetLayerCount() const { return static_cast<int>(FLayers.size()); }
    // Raises the list index error outside 0..count-1.
    TOXLayer *GetLayer(int Index) const;
    TOXLayer *ActiveLayer() const { return FActiveLayer; }
    void SetActiveLayer(TOXLayer *Value);
    // The layer at the index, or none outside 0..count-1.
    void SetActiveLayerIndex(int Index);
    int GetActiveLayerIndex() const;
    TOXLayer *AddLayer();
    bool SelectFirstLayer();
    bool SelectLastLayer();
    bool SelectNextLayer();
    bool SelectPriorLayer();
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);

    void AdjustClientRect(vcl::TRect &Rect) override;
    void WndProc(vcl::TMessage &Message) override;

    vcl::TNotifyEvent OnLayerChanged;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void ShowControl(vcl::TControl *AControl) override;
    void Paint() override;

private:
    friend class TOXLayer;
    void InsertLayer(TOXLayer *Layer);
    void RemoveLayer(TOXLayer *Layer);
    void MoveLayer(TOXLayer *Layer, int Index);
    void FreeLayers();
    bool Destroying() const { return FDestroying || HasState(vcl::csDestroying); }

    std::vector<TOXLayer *> FLayers;
    TOXLayer *FActiveLayer = nullptr;
    int FBorderWidth = 0;
    bool FDestroying = false;
};

class TOXLayerList : public TOXCustomLayerList
{
public:
    explicit TOXLayerList(vcl::TComponent *AOwner) : TOXCustomLayerList(AOwner) {}
    VCL_CLASS(TOXLayerList)
};

} // namespace ox
