/*
 * Draws the tests' pictures in memory, so no image files are needed; a flat picture belongs to its
 * caller, the skin and face list to the Owner passed in.
 */
#include "TableKit.h"

using namespace vcl;

namespace tablekit {

std::unique_ptr<TPicture> FlatPicture(int W, int H, TColor Face)
{
    auto pic = std::make_unique<TPicture>();
    TBitmap *b = pic->Bitmap();
    b->SetPixelFormat(pf24bit);
    b->SetSize(W, H);
    TCanvas *c = b->Canvas();
    c->Brush()->SetColor(Face);
    c->Pen()->SetColor(0x202020);
    c->Rectangle(0, 0, W, H);
    return pic;
}

TZRBCardTableCtrlSkin *MakeSkin(TComponent *Owner, TCustomImageList *Faces)
{
    auto *skin = new TZRBCardTableCtrlSkin(Owner);
    // Each picture is freed at the end of its own statement, so a setter must not keep the
    // pointer.
    skin->SetTableWaitingImage(FlatPicture(TableW, TableH, 0x3C8C3C).get());
    skin->SetTableGamingImage(FlatPicture(TableW, TableH, 0x3C3CB4).get());
    skin->SetChairImage(FlatPicture(ChairW, ChairH, 0x2860A0).get());
    skin->SetReadyImage(FlatPicture(ReadyW, ReadyH, 0x00E0E0).get());
    skin->SetReadyBtnNormalImage(FlatPicture(ReadyBtnW, ReadyBtnH, 0xC08040).get());
    skin->SetReadyBtnHoverImage(FlatPicture(ReadyBtnW, ReadyBtnH, 0xF0C080).get());
    skin->SetLockImage(FlatPicture(LockW, LockH, 0x909090).get());
    skin->SetUserFaceImageList(Faces);
    return skin;
}

TImageList *MakeFaces(TComponent *Owner)
{
    auto *faces = new TImageList(Owner, FaceSize, FaceSize);
    static const TColor hues[FaceCount] = {0x2020E0, 0x20C020, 0xE02020, 0x20C0E0};
    TBitmap strip;
    strip.SetPixelFormat(pf24bit);
    strip.SetSize(FaceSize * FaceCount, FaceSize);
    TCanvas *c = strip.Canvas();
    // Must equal the mask colour given to AddMasked, or the corners around the discs would show.
    c->Brush()->SetColor(0xFF00FF);
    c->FillRect(TRect(0, 0, FaceSize * FaceCount, FaceSize));
    for (int i = 0; i < FaceCount; ++i) {
        c->Brush()->SetColor(hues[i]);
        c->Pen()->SetColor(0x101010);
        // Disc 1 gets x 25 to 47 within its cell 24 to 48, so neighbours stay apart.
        c->Ellipse(i * FaceSize + 1, 1, (i + 1) * FaceSize - 1, FaceSize - 1);
    }
    // The strip, 96 pixels wide, splits into four faces, indexed from 0 in the order of hues.
    faces->AddMasked(&strip, 0xFF00FF);
    return faces;
}

} // namespace tablekit
