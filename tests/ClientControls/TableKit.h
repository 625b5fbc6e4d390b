// Shared by the card table and list view tests: a card table skin of small
// flat pictures (each a different colour, so a test sees which one was
// drawn) and a face list of numbered discs.
#pragma once

#include <memory>
#include <string>

#include "ZRBCardTableControl.h"
#include "vcl/ImgList.h"

namespace tablekit {

// Sizes of the test pictures.
constexpr int TableW = 80, TableH = 60;
constexpr int ChairW = 20, ChairH = 20;
constexpr int ReadyW = 12, ReadyH = 12;
constexpr int ReadyBtnW = 40, ReadyBtnH = 16;
constexpr int LockW = 10, LockH = 12;
constexpr int FaceSize = 24, FaceCount = 4;

// The table control's preferred size with this skin.
constexpr int PrefW = TableW + 116, PrefH = TableH + 140;

// A flat picture with a one-pixel dark frame.
std::unique_ptr<vcl::TPicture> FlatPicture(int W, int H, vcl::TColor Face);

// A skin (owned by Owner) with all seven pictures and Faces as its face list.
TZRBCardTableCtrlSkin *MakeSkin(vcl::TComponent *Owner, vcl::TCustomImageList *Faces);
// A face list of FaceCount discs (owned by Owner).
vcl::TImageList *MakeFaces(vcl::TComponent *Owner);

} // namespace tablekit
