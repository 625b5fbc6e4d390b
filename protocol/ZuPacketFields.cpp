/*
 * Walks the shared records for a run-time visitor, handing each member by reference to the FD call
 * for its type, so a visitor can change the record as well as read it. The order of the calls is
 * the order in which the visitor sees the fields.
 */
#include "ZuPacketFields.h"

namespace zu {

void TFieldVisitorAdapter::operator()(TBaseUserInfo &R)
{
    FD.U32(R.UserId);
    FD.Str(R.UserName);
    FD.Str(R.NickName);
    FD.U8(R.Value4);
    FD.U32(R.Value5);
    FD.U32(R.Level);
    FD.Str(R.LevelTitle);
    FD.U32(R.FaceId);
    FD.U32(R.Value9);
    FD.I64(R.Experience);
    FD.U32(R.Value11);
    FD.I64(R.GameBeans);
    FD.I64(R.Coins);
    FD.I64(R.Value14);
    FD.U8(R.Value15);
}

void TFieldVisitorAdapter::operator()(TUserVIPInfo &R)
{
    // Signed 32 bits here, while the VIPLevel of TEnterRoomCase goes through U8; the reference
    // parameters bind only to the exact type.
    FD.I32(R.VIPLevel);
    FD.Str(R.Value2);
    FD.U32(R.VIPIconIndex);
    FD.I64(R.Value4);
    FD.DateTime(R.Expiry);
}

void TFieldVisitorAdapter::operator()(TCngUserInfoName &R)
{
    FD.Str(R.CoinName);
    FD.Str(R.Name2);
    FD.Str(R.BeanName);
    FD.Str(R.ScoreName);
}

void TFieldVisitorAdapter::operator()(TProductBaseInfo &R)
{
    FD.U32(R.ProductId);
    FD.U32(R.Kind);
    FD.Str(R.Name);
    FD.Str(R.Value4);
    FD.U32(R.Value5);
    FD.I64(R.Value6);
    FD.I64(R.Value7);
}

void TFieldVisitorAdapter::operator()(TEnterRoomCase &R)
{
    FD.U32(R.Level);
    FD.Str(R.Password);
    FD.I64(R.MinValue1);
    FD.I64(R.MaxValue1);
    FD.I64(R.MinValue2);
    FD.I64(R.MaxValue2);
    FD.U32(R.OpenTime);
    FD.U32(R.CloseTime);
    FD.U8(R.VIPLevel);
}

void TFieldVisitorAdapter::operator()(TCardRoomRule &R)
{
    // The arrays are walked as they are, without asking FD.Count, so a visitor can change their
    // elements but not their length.
    for (auto &V : R.Values)
        FD.U32(V);
    for (auto &F : R.Flags)
        FD.U8(F);
    for (auto &V : R.Values2)
        FD.U32(V);
    FD.Str(R.Text);
    FD.U8(R.Value5);
    FD.U32(R.Value6);
}

} // namespace zu
