/*
 * Holds the images of an icon as raw ICO entries and draws the one chosen by ItemIndex.
 * LoadFromStream splits ICO data into items and WriteIco joins them again; the exchange with the
 * platform's TIcon runs through these two in a memory stream. Draw sends 32-bit images to a blend
 * done here and the others to TIcon. The data of an item is kept undecoded, so its header is
 * examined again when it is blended.
 */
#include "OXOxelIcon.h"

#include <algorithm>
#include <cstring>

#include "vcl/SysUtils.h"
#include "win/WinGdi.h"

namespace ox {

namespace {

// Shared by the checks in LoadFromStream that reject malformed data.
const char *const InvalidIconText = "Icon image is not valid";

// The four helpers below work byte by byte in little-endian order, as ICO data has it, whatever
// the alignment or the machine's own byte order.
uint16_t U16(const uint8_t *P)
{
    return uint16_t(P[0] | (P[1] << 8));
}
uint32_t U32(const uint8_t *P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
void Put16(std::string &S, uint16_t V)
{
    S += char(V & 0xFF);
    S += char(V >> 8);
}
void Put32(std::string &S, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        S += char((V >> (8 * i)) & 0xFF);
}

// The ICO bytes of a set of images: head, directory, data packed in order.
std::string WriteIco(const TIconItems &Items)
{
    std::string s;
    if (Items.empty())
        return s;
    const uint32_t n = uint32_t(Items.size());
    Put16(s, 0);
    Put16(s, 1);
    Put16(s, uint16_t(n));
    // The data begins after the 6-byte head and one 16-byte entry per image. Two images of 100 and
    // 200 bytes get the offsets 38 and 138.
    uint32_t offset = 6 + 16 * n;
    for (const auto &it : Items) {
        s += char(it.Width & 0xFF);
        s += char(it.Height & 0xFF);
        s += char(it.Colors & 0xFF);
        s += char(0);
        Put16(s, 1);
        Put16(s, uint16_t(it.BitCount));
        Put32(s, uint32_t(it.DataSize()));
        Put32(s, offset);
        offset += uint32_t(it.DataSize());
    }
    // This must follow the order of the directory loop, and DataSize() must equal Data.size(), or
    // the offsets written above point to the wrong bytes.
    for (const auto &it : Items)
        s.append(reinterpret_cast<const char *>(it.Data.data()), it.Data.size());
    return s;
}

} // namespace

// Width and height are each the maximum over all images, so 16 x 32 and 32 x 16 together report 32
// x 32. Without images both are 0.
int TOxelIcon::Width() const
{
    int w = 0;
    for (const auto &it : Items)
        w = std::max(w, int(it.Width));
    return w;
}

int TOxelIcon::Height() const
{
    int h = 0;
    for (const auto &it : Items)
        h = std::max(h, int(it.Height));
    return h;
}

void TOxelIcon::SetWidth(int)
{
    throw vcl::EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TOxelIcon::SetHeight(int)
{
    throw vcl::EInvalidGraphicOperation("Cannot change the size of an icon");
}

void TOxelIcon::LoadFromClipboardFormat(win::UINT, win::HANDLE)
{
    throw vcl::EInvalidGraphicOperation("Clipboard does not support Icons");
}

void TOxelIcon::SaveToClipboardFormat(win::UINT &, win::HANDLE &)
{
    throw vcl::EInvalidGraphicOperation("Clipboard does not support Icons");
}

void TOxelIcon::Clear()
{
    Items.clear();
    ItemIndex = 0;
    Changed(this);
}

void TOxelIcon::LoadFromStream(vcl::TStream *Stream)
{
    // Offsets count from the stream's current position.
    std::vector<uint8_t> data;
    {
        const int64_t rest = std::max<int64_t>(Stream->Size() - Stream->Position(), 0);
        data.resize(size_t(rest));
        if (rest > 0)
            Stream->ReadBuffer(data.data(), rest);
    }
    // Cleared only after the stream has been read, so an exception from the reading keeps the old
    // images.
    Items.clear();
    ItemIndex = 0;
    const size_t size = data.size();
    if (size < 6 || U16(&data[2]) != 1)
        throw vcl::EInvalidGraphic(InvalidIconText);
    const size_t n = U16(&data[4]);
    if (size < 6 + 16 * n)
        throw vcl::EInvalidGraphic(InvalidIconText);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *e = &data[6 + 16 * i];
        // The tests are ordered so that the unsigned subtraction cannot wrap: offset is compared
        // with size first. Adding offset and dataSize instead could overflow 32 bits.
        const uint32_t dataSize = U32(e + 8), offset = U32(e + 12);
        // The image must lie inside the data and hold at least the part of
        // its header that gives its bit count.
        if (offset > size || dataSize > size - offset || dataSize < 16) {
            // Entries accepted before the bad one stay in the list, so the change is announced
            // before the exception leaves.
            Changed(this);
            throw vcl::EInvalidGraphic(InvalidIconText);
        }
        TIconItem it;
        it.Width = e[0];
        it.Height = e[1];
        it.Colors = e[2];
        it.Data.assign(data.begin() + offset, data.begin() + offset + dataSize);
        // The bit count comes from the image's own header, not from the directory entry. Draw
        // chooses its method by it.
        it.BitCount = U16(&it.Data[14]);
        Items.push_back(std::move(it));
    }
    ItemIndex = 0;
    Changed(this);
}

// An icon without images writes nothing at all, not even the 6-byte head.
void TOxelIcon::SaveToStream(vcl::TStream *Stream)
{
    const std::string s = WriteIco(Items);
    if (!s.empty())
        Stream->WriteBuffer(s.data(), int64_t(s.size()));
}

void TOxelIcon::Assign(vcl::TPersistent *Source)
{
    if (Source == this)
        return;
    if (!Source) {
        Clear();
        return;
    }
    if (auto *o = dynamic_cast<TOxelIcon *>(Source)) {
        Items = o->Items;
        ItemIndex = o->ItemIndex;
        Changed(this);
        return;
    }
    if (auto *icon = dynamic_cast<vcl::TIcon *>(Source)) {
        vcl::TMemoryStream ms;
        icon->SaveToStream(&ms);
        // LoadFromStream reads from the current position, which is at the end after the save;
        // without the rewind it would find no data.
        ms.SetPosition(0);
        LoadFromStream(&ms);
        return;
    }
    vcl::TGraphic::Assign(Source);
}

void TOxelIcon::AssignTo(vcl::TPersistent *Dest)
{
    // TIcon must be tested before its base TGraphic, because the general branch converts through a
    // TIcon by calling this method again.
    if (auto *icon = dynamic_cast<vcl::TIcon *>(Dest)) {
        vcl::TMemoryStream ms;
        SaveToStream(&ms);
        ms.SetPosition(0);
        icon->LoadFromStream(&ms);
        return;
    }
    if (auto *g = dynamic_cast<vcl::TGraphic *>(Dest)) {
        vcl::TIcon tmp;
        AssignTo(&tmp);
        g->Assign(&tmp);
        return;
    }
    if (auto *p = dynamic_cast<vcl::TPicture *>(Dest); p && p->Graphic()) {
        AssignTo(p->Graphic());
        return;
    }
    vcl::TGraphic::AssignTo(Dest);
}

// Only the top-left corner of Rect is used, and the image appears at its own size. An index
// outside the list draws nothing.
void TOxelIcon::Draw(vcl::TCanvas *ACanvas, const vcl::TRect &Rect)
{
    if (!ACanvas || ItemIndex < 0 || ItemIndex >= int(Items.size()))
        return;
    const TIconItem &it = Items[size_t(ItemIndex)];
    if (it.BitCount == 32)
        DrawAlphaIconItem(ACanvas, Rect.Left, Rect.Top, it);
    else
        DrawIconItem(ACanvas, Rect.Left, Rect.Top, it);
}

void TOxelIcon::DrawIconItem(vcl::TCanvas *Canvas, int X, int Y, const TIconItem &Item)
{
    // The platform's icon draws an image with its AND mask; one that it
    // cannot read is not drawn.
    vcl::TIcon icon;
    try {
        vcl::TMemoryStream ms;
        // The item is wrapped as a complete ICO with a single entry, since that is the form in
        // which TIcon reads images.
        const std::string s = WriteIco(TIconItems{Item});
        ms.WriteBuffer(s.data(), int64_t(s.size()));
        ms.SetPosition(0);
        icon.LoadFromStream(&ms);
    } catch (const vcl::Exception &) {
        return;
    }
    icon.Draw(Canvas, vcl::Bounds(X, Y, Item.Width, Item.Height));
}

// Blends the image over what the canvas already shows, using the alpha byte of each pixel. The AND
// mask that may follow the colour rows is not read.
void TOxelIcon::DrawAlphaIconItem(vcl::TCanvas *Canvas, int X, int Y, const TIconItem &Item)
{
    int W = Item.Width, H = Item.Height;
    if (W < 1 || H < 1)
        return;
    // Every size the image's header gives is checked against its data
    // before a row is read.
    const uint8_t *p = Item.Data.data();
    // 40 bytes cover the header fields read below, the last of which ends at byte 36.
    const size_t size = Item.Data.size();
    if (size < 40)
        return;
    const uint32_t headerSize = U32(p);
    const int32_t headerWidth = int32_t(U32(p + 4));
    const int bpp = U16(p + 14);
    if (headerSize < 40 || headerSize > size || headerWidth < 1 || bpp != 32)
        return;
    const uint32_t used = U32(p + 32);
    const uint64_t colours = used ? used : 0;
    const uint64_t pixStart = uint64_t(headerSize) + colours * 4;
    // The sizes are held in 64 bits so that large header values cannot wrap before the check. A 16
    // x 16 image with a 40-byte header and no colour table has a stride of 64 and needs 40 + 1024
    // = 1064 bytes. The height is the directory's, as the one in an icon's header also counts the
    // mask.
    const uint64_t stride = (uint64_t(headerWidth) * 32 + 31) / 32 * 4;
    // The stride follows the header's width, so a larger width in the directory must not make the
    // loop run past the end of a row.
    W = std::min(W, headerWidth);
    if (pixStart > size || stride * uint64_t(H) > size - pixStart)
        return;
    win::HDC dc = Canvas->Handle();
    if (!dc)
        return;
    win::TSurface tmp(W, H);
    win::TDeviceContext tdc(&tmp);
    // The backdrop has to be fetched before the loop, which mixes each pixel with it in tmp.
    win::BitBlt(&tdc, 0, 0, W, H, dc, X, Y, win::SRCCOPY);
    for (int y = 0; y < H; ++y) {
        // The rows are stored bottom-up, so the top row of the picture is the last one in the
        // data.
        const uint8_t *s = p + pixStart + size_t(H - 1 - y) * stride;
        win::TPixel *d = tmp.Row(y);
        for (int x = 0; x < W; ++x, s += 4) {
            const uint32_t a = s[3];
            win::TPixel out = d[x] & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const uint32_t dv = (d[x] >> (8 * c)) & 0xFF;
                // Adding 255 before the shift makes both ends exact: alpha 255 gives the source
                // value and alpha 0 the backdrop. In between, source 200 over 100 at alpha 128
                // gives (25600 + 255 + 12700) >> 8 = 150. The colours are multiplied by alpha
                // here, so they are taken as not premultiplied.
                const uint32_t v = (s[c] * a + 255 + (255 - a) * dv) >> 8;
                out |= (v & 0xFF) << (8 * c);
            }
            d[x] = out;
        }
    }
    win::BitBlt(dc, X, Y, W, H, &tdc, 0, 0, win::SRCCOPY);
}

} // namespace ox
